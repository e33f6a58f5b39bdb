// Zoom of fixed-layout pages: the page's svg scaled to one of eight sizes; and
// the place being read, which text zoom and a reopening keep.

// A length such as "600px" split into its number and its unit.
function splitLength(text) {
    var m = /^\s*([0-9]*\.?[0-9]+)\s*(.*)$/.exec(String(text));
    return m ? { number: parseFloat(m[1]), unit: m[2] } : null;
}

// The size a fixed-layout page declares: its viewport meta, else the
// viewBox of the svg its body holds; null when it declares none.
function fixedPageBox() {
    var metas = document.getElementsByTagName("meta");
    for (var i = 0; i < metas.length; ++i) {
        if ((metas[i].getAttribute("name") || "").toLowerCase() !== "viewport")
            continue;
        var content = metas[i].getAttribute("content") || "";
        var width = /(?:^|[\s,;])width\s*=\s*([0-9]*\.?[0-9]+)/i.exec(content);
        var height = /(?:^|[\s,;])height\s*=\s*([0-9]*\.?[0-9]+)/i.exec(content);
        if (width && height && parseFloat(width[1]) > 0 && parseFloat(height[1]) > 0)
            return { width: parseFloat(width[1]), height: parseFloat(height[1]) };
    }
    var svg = document.body && document.body.getElementsByTagName("svg")[0];
    var box = svg ? (svg.getAttribute("viewBox") || "").split(/[\s,]+/) : [];
    if (box.length === 4 && parseFloat(box[2]) > 0 && parseFloat(box[3]) > 0)
        return { width: parseFloat(box[2]), height: parseFloat(box[3]) };
    return null;
}

// Lays the body out as the page box, scaled by scale times the fit to the
// window and centred; what lies outside the box is clipped. Scroll bars
// appear only when the zoom makes the page larger than the window.
function layOutFixedPage(box, scale) {
    var fit = Math.min(window.innerWidth / box.width, window.innerHeight / box.height);
    var factor = fit * scale;
    var width = box.width * factor;
    var height = box.height * factor;
    var left = Math.max(0, (window.innerWidth - width) / 2);
    var top = Math.max(0, (window.innerHeight - height) / 2);
    var fits = width <= window.innerWidth + 0.5 && height <= window.innerHeight + 0.5;
    var style = document.getElementById("tarvello-fixed-page");
    if (!style) {
        style = document.createElementNS("http://www.w3.org/1999/xhtml", "style");
        style.setAttribute("id", "tarvello-fixed-page");
        (document.head || document.documentElement).appendChild(style);
        // The page's own background stays inside its box.
        var body = getComputedStyle(document.body).backgroundColor;
        if (body === "transparent" || body === "rgba(0, 0, 0, 0)") {
            var root = getComputedStyle(document.documentElement).backgroundColor;
            document.body.style.backgroundColor =
                    root === "transparent" || root === "rgba(0, 0, 0, 0)" ? "#ffffff" : root;
        }
    }
    var transform = "scale(" + factor + ")";
    style.textContent =
            "html { overflow: " + (fits ? "hidden" : "auto") + " !important; background: #e4e4e4 !important;"
            + " margin: 0 !important; padding: 0 !important; position: relative !important;"
            + " width: " + (width + 2 * left) + "px !important; height: " + (height + 2 * top) + "px !important; }\n"
            + "body { position: absolute !important; margin: 0 !important; overflow: hidden !important;"
            + " left: " + left + "px !important; top: " + top + "px !important;"
            + " width: " + box.width + "px !important; height: " + box.height + "px !important;"
            + " -webkit-transform-origin: 0 0 !important; transform-origin: 0 0 !important;"
            + " -webkit-transform: " + transform + " !important; transform: " + transform + " !important; }\n";
}

var zoom = {
    sizes: [0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2],
    currentSize: 3,
    svgOrigWidth: null,
    svgOrigHeight: null,
    viewPortOriginalWidth: null,
    viewPortOriginalHeight: null,
    // The declared page box once the page is laid out as a fixed-layout page.
    pageBox: null,

    // Lays a page the book declares fixed-layout out at its own size; false
    // when it declares no size, and the page is then scaled as an svg page.
    fitPage: function () {
        this.pageBox = document.body ? fixedPageBox() : null;
        if (this.pageBox)
            layOutFixedPage(this.pageBox, this.sizes[this.currentSize]);
        return this.pageBox !== null;
    },

    increase: function (fixedLayout) {
        if (document.body && this.currentSize < this.sizes.length - 1) {
            ++this.currentSize;
            this.scaleSvg();
        }
        return this.currentSize;
    },

    decrease: function (fixedLayout) {
        if (document.body && this.currentSize > 0) {
            --this.currentSize;
            this.scaleSvg();
        }
        return this.currentSize;
    },

    setSize: function (index, fixedLayout) {
        var size = parseInt(index, 10);
        if (isNaN(size) || size < 0 || size >= this.sizes.length)
            return;
        this.currentSize = size;
        this.scaleSvg();
    },

    rootElement: function (svg) {
        var root = document.getElementById("root");
        if (!root && document.getElementsByTagName("div").length === 0) {
            root = document.createElementNS("http://www.w3.org/1999/xhtml", "div");
            root.setAttribute("id", "root");
            root.setAttribute("style", "width: 100%; height: 100%");
            document.body.appendChild(root);
            root.appendChild(svg);
        }
        if (!root) {
            root = document.getElementsByTagName("div")[0];
            root.setAttribute("id", "root");
        }
        return root;
    },

    scaleSvg: function () {
        if (this.pageBox) {
            layOutFixedPage(this.pageBox, this.sizes[this.currentSize]);
            return;
        }
        var svg = document.body && document.body.getElementsByTagName("svg")[0];
        if (!svg)
            return;
        var root = this.rootElement(svg);
        document.body.style.width = "100%";
        document.body.style.height = "100%";
        svg.style.position = "relative";
        if (this.svgOrigWidth === null) {
            this.svgOrigWidth = svg.getAttribute("width");
            this.svgOrigHeight = svg.getAttribute("height");
            var viewBox = (svg.getAttribute("viewBox") || "").split(/[\s,]+/);
            if (viewBox.length === 4) {
                this.viewPortOriginalWidth = parseFloat(viewBox[2]);
                this.viewPortOriginalHeight = parseFloat(viewBox[3]);
            }
        }
        root.style.cssText = "";
        root.style.width = "100%";
        root.style.height = "100%";

        // Without a readable width and height the page keeps its size.
        var width = splitLength(this.svgOrigWidth);
        var height = splitLength(this.svgOrigHeight);
        if (!width || !height)
            return;
        var scale = this.sizes[this.currentSize];
        var newWidth = (width.number * scale) + width.unit;
        var newHeight = (height.number * scale) + height.unit;
        if (this.viewPortOriginalWidth !== null && !isNaN(this.viewPortOriginalWidth)) {
            var box = svg.getAttribute("viewBox").split(/[\s,]+/);
            box[2] = String(this.viewPortOriginalWidth * scale);
            svg.setAttribute("viewBox", box.join(" "));
        }
        svg.setAttribute("width", newWidth);
        svg.setAttribute("height", newHeight);
        svg.style.width = newWidth;
        svg.style.height = newHeight;
        document.body.scrollLeft = (document.body.scrollWidth - document.body.offsetWidth) / 2;
        document.body.scrollTop = (document.body.scrollHeight - document.body.offsetHeight) / 2;
    }
};

// The place being read: the first character of the body's text whose line
// reaches into the view at its block-start edge (the top; in vertical writing
// the right edge of right-to-left lines, the left edge of left-to-right ones),
// counted in the body's text. The count outlives a new layout (another text
// size, the next opening of the book) and the reader's own marks, which only
// wrap the text in elements.
var textPlace = {
    // Where the text stood before the layout changed: {count, start}.
    kept: null,

    // The vertical writing mode of the page, "" when its lines run across.
    writingMode: function () {
        var found = "";
        [document.body, document.documentElement].forEach(function (e) {
            if (!e || found)
                return;
            var s = getComputedStyle(e);
            var m = s.webkitWritingMode || s.writingMode || "";
            if (m.indexOf("vertical") === 0)
                found = m;
        });
        return found;
    },

    // The width of the view inside its scroll bar. In quirks mode the root
    // element is as wide as the text set sideways, and the body tells the
    // view's width instead.
    viewWidth: function () {
        var quirks = document.compatMode === "BackCompat" && document.body;
        return (quirks ? document.body : document.documentElement).clientWidth;
    },

    // How far a page set sideways scrolls along its block axis, in pixels.
    sidewaysRange: function () {
        return Math.max(0, document.documentElement.scrollWidth - this.viewWidth());
    },

    // A box's edges along the block axis, in pixels from the view's block-start
    // edge: {start, end}.
    blockEdges: function (box, mode) {
        if (mode === "vertical-rl") {
            var right = this.viewWidth();
            return { start: right - box.right, end: right - box.left };
        }
        if (mode === "vertical-lr")
            return { start: box.left, end: box.right };
        return { start: box.top, end: box.bottom };
    },

    textNodes: function () {
        return document.body ? document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false) : null;
    },

    // A white space the layout collapsed has no box; it stands where the
    // character after it does.
    characterBox: function (node, offset) {
        var range = document.createRange();
        for (var at = offset; ; ++at) {
            range.setStart(node, at);
            range.setEnd(node, Math.min(at + 1, node.data.length));
            var box = range.getBoundingClientRect();
            if (box.width > 0 || box.height > 0 || at + 1 >= node.data.length)
                return box;
        }
    },

    characterEdges: function (node, offset, mode) {
        return this.blockEdges(this.characterBox(node, offset), mode);
    },

    // Whether a character's box is shown at the view's block-start edge:
    // its line ends past that edge, or with whole, is not cut there.
    shown: function (edges, whole) {
        return whole ? edges.start >= -1 : edges.end > 0;
    },

    // The first character of a text node that shown accepts.
    firstShown: function (node, mode, whole) {
        var low = 0;
        var high = node.data.length - 1;
        while (low < high) {
            var middle = (low + high) >> 1;
            if (this.shown(this.characterEdges(node, middle, mode), whole))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    },

    // {count, start, node} of the first character at the view's block-start
    // edge, with whole of the first on a line not cut there; null on a page
    // without text.
    atStart: function (whole) {
        var walker = this.textNodes();
        if (!walker)
            return null;
        var mode = this.writingMode();
        var range = document.createRange();
        var count = 0;
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            if (/\S/.test(node.data)) {
                range.selectNodeContents(node);
                var box = range.getBoundingClientRect();
                if ((box.width > 0 || box.height > 0) && this.blockEdges(box, mode).end > 0
                        && (!whole || this.shown(this.characterEdges(node, node.data.length - 1, mode), true))) {
                    var offset = this.firstShown(node, mode, whole);
                    return { count: count + offset, start: this.characterEdges(node, offset, mode).start, node: node };
                }
            }
            count += node.data.length;
        }
        return null;
    },

    // [count, start] of the character at the view's block-start edge (start:
    // the pixels from that edge to the character's box, below 0 when its line
    // is cut there); [-1, 0] without text.
    countAndStart: function () {
        var place = this.atStart();
        return place ? [place.count, place.start] : [-1, 0];
    },

    // How far the page must scroll on along its block axis for the character
    // counted to stand start pixels past the view's block-start edge; null
    // when the text is shorter.
    shiftTo: function (count, start) {
        var walker = this.textNodes();
        if (!walker || count < 0)
            return null;
        var mode = this.writingMode();
        var passed = 0;
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            if (count < passed + node.data.length)
                return this.characterEdges(node, count - passed, mode).start - start;
            passed += node.data.length;
        }
        return null;
    },

    keep: function () {
        this.kept = this.atStart();
        return this.kept !== null;
    },

    shiftToKept: function () {
        var kept = this.kept;
        this.kept = null;
        return kept ? this.shiftTo(kept.count, kept.start) : null;
    },

    // Of the elements named by ids ("" for the page's start), the last in the
    // text's order that begins at or before the first character of the first
    // line shown whole at the view's block-start edge (the section that
    // character is in); -1 when none does. The order of the text, not pixels:
    // a heading standing a little below the edge, its margin above it, is the
    // section shown, and so is one below a line the edge cuts.
    lastStarted: function (ids) {
        var mode = this.writingMode();
        var length = mode ? this.viewWidth() : window.innerHeight;
        var place = this.atStart(true);
        if (!place || place.start >= length)
            place = this.atStart();
        var found = -1;
        var foundElement = null;
        for (var i = 0; i < ids.length; ++i) {
            if (ids[i] === "") {
                if (found < 0)
                    found = i;
                continue;
            }
            var element = document.getElementById(ids[i]);
            if (!element || !place || !this.reaches(element, place.node))
                continue;
            if (!foundElement || (foundElement.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING)) {
                found = i;
                foundElement = element;
            }
        }
        return found;
    },

    // Whether the element is node or holds it, or comes before it.
    reaches: function (element, node) {
        var position = element.compareDocumentPosition(node);
        return element === node
                || (position & (Node.DOCUMENT_POSITION_FOLLOWING | Node.DOCUMENT_POSITION_CONTAINED_BY)) !== 0;
    }
};

// The paged view: a page ends just before the first line that does not fit
// whole, and the next page starts with that line; going back mirrors it. A
// line is a box of text as the page lays it out (Range.getClientRects), or a
// picture, drawing, frame or form field. Lengths are along the block axis, in
// pixels from the view's block-start edge (textPlace.blockEdges).
var pages = {
    // This much of a line past an edge is not seen: the boxes of lines are
    // whole pixels, and those of neighbouring lines may overlap by one.
    tolerance: 1,
    pictures: "img, svg, video, audio, canvas, iframe, object, embed, input, textarea, select, button, math",

    // Calls visit(start, end) with the lines of every text node, picture or
    // field whose whole box, from start to end, near(start, end) accepts: the
    // lines it holds may then matter. A line's box may reach a pixel past
    // its node's.
    eachLine: function (near, visit) {
        var walker = textPlace.textNodes();
        if (!walker)
            return;
        var mode = textPlace.writingMode();
        var range = document.createRange();
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            if (!/\S/.test(node.data))
                continue;
            range.selectNodeContents(node);
            var whole = range.getBoundingClientRect();
            if (!(whole.width > 0 || whole.height > 0))
                continue;
            var edges = textPlace.blockEdges(whole, mode);
            if (!near(edges.start - 1, edges.end + 1))
                continue;
            var rects = range.getClientRects();
            for (var i = 0; i < rects.length; ++i) {
                if (rects[i].width > 0 && rects[i].height > 0) {
                    var line = textPlace.blockEdges(rects[i], mode);
                    visit(line.start, line.end);
                }
            }
        }
        var pictures = document.body.querySelectorAll(this.pictures);
        for (var p = 0; p < pictures.length; ++p) {
            var box = pictures[p].getBoundingClientRect();
            if (box.width > 0 && box.height > 0) {
                var picture = textPlace.blockEdges(box, mode);
                if (near(picture.start, picture.end))
                    visit(picture.start, picture.end);
            }
        }
    },

    // Where the page starting at top ends: at the start of the first line
    // that reaches past top + size and starts below top; top + size when no
    // line does (the edge falls between lines, or in a line taller than the
    // page).
    end: function (top, size) {
        var edge = top + size;
        var low = top + this.tolerance;
        var high = edge + this.tolerance;
        var cut = edge;
        this.eachLine(function (start, end) {
            return end > high && start < cut;
        }, function (start, end) {
            if (end > high && start > low && start < cut)
                cut = start;
        });
        return cut;
    },

    // Where the page ending at end starts: at the first line that starts at
    // or past end - size (a line reaching above it is left to the page
    // before; a page starts at a line's start, whichever way it was turned
    // to), or at end - size when no line starts in between.
    start: function (end, size) {
        var edge = end - size;
        var next = end;
        this.eachLine(function (start, stop) {
            return stop > edge && start < next;
        }, function (start, stop) {
            if (start >= edge && start < next)
                next = start;
        });
        return next < end ? next : edge;
    },

    // The start of the first line that the view's block-start edge cuts, or
    // that starts less than a pixel before it, no longer than size; 0 when
    // there is none: where a page laid there starts.
    lineAtStart: function (size) {
        var tolerance = this.tolerance;
        var top = 0;
        this.eachLine(function (start, end) {
            return start < 0 && end > tolerance;
        }, function (start, end) {
            if (start < 0 && end > tolerance && end - start <= size && start < top)
                top = start;
        });
        return top;
    },

    // The end of the last line; 0 on a page without any.
    lastEnd: function () {
        var last = 0;
        this.eachLine(function (start, end) {
            return end > last;
        }, function (start, end) {
            last = Math.max(last, end);
        });
        return last;
    },

    // The style sheet leaveRoom made, held here and not found by an id,
    // which an element of the book could carry too.
    room: null,

    // Leaves size pixels after the text, so that a page can start anywhere
    // in it, and the view keep that start at its block-start edge.
    leaveRoom: function (size) {
        if (!this.room || !this.room.parentNode) {
            this.room = document.createElementNS("http://www.w3.org/1999/xhtml", "style");
            (document.head || document.documentElement).appendChild(this.room);
        }
        this.room.textContent = "body::after { content: '' !important; display: block !important;"
                + " -webkit-logical-height: " + Math.max(0, Math.round(size)) + "px !important; }";
    },

    // The colour the page shows behind its text, as [red, green, blue].
    background: function () {
        var colour = [255, 255, 255];
        [document.documentElement, document.body].forEach(function (e) {
            var m = e && /rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([0-9.]+))?\)/.exec(getComputedStyle(e).backgroundColor);
            if (m && (m[4] === undefined || parseFloat(m[4]) > 0))
                colour = [+m[1], +m[2], +m[3]];
        });
        return colour;
    }
};

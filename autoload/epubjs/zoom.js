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

// The element the page's address names by its fragment, as a link's target;
// null without one.
function linkTarget() {
    var name = window.location.hash.substring(1);
    if (!name)
        return null;
    try {
        name = decodeURIComponent(name);
    } catch (e) {
        return null;
    }
    return document.getElementById(name) || document.getElementsByName(name)[0] || null;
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

    // The page's first div, or one made around the svg when it has none,
    // known again by an attribute of the reader's own: the book's ids stay.
    rootElement: function (svg) {
        var root = document.querySelector("[tarvello-zoom-root]") || document.getElementsByTagName("div")[0];
        if (!root) {
            root = document.createElementNS("http://www.w3.org/1999/xhtml", "div");
            root.setAttribute("style", "width: 100%; height: 100%");
            document.body.appendChild(root);
            root.appendChild(svg);
        }
        root.setAttribute("tarvello-zoom-root", "");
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
        var firstScaling = this.svgOrigWidth === null;
        if (firstScaling) {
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
        // Scaled as it is shown, a page opened at a link's target stays there.
        var target = firstScaling ? linkTarget() : null;
        if (target) {
            target.scrollIntoView(true);
            return;
        }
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

    // A white space the layout collapsed has no box; it stands where the
    // character after it does.
    characterBox: function (node, offset) {
        var range = document.createRange();
        range.selectNodeContents(node);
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
    // without text. The text is looked for in the view, then twice as far on,
    // till it is found or the page's end is passed.
    atStart: function (whole) {
        if (!document.body)
            return null;
        var mode = this.writingMode();
        var extent = mode ? document.documentElement.scrollWidth : document.documentElement.scrollHeight;
        var self = this;
        var found = null;
        var first = function (node, box) {
            if (node.nodeType !== Node.TEXT_NODE || !/\S/.test(node.data) || !(self.blockEdges(box, mode).end > 0))
                return false;
            if (whole && !self.shown(self.characterEdges(node, node.data.length - 1, mode), true))
                return false;
            found = node;
            return true;
        };
        for (var end = Math.max(1, mode ? this.viewWidth() : window.innerHeight); !found; end *= 2) {
            flow.near(document.body, 0, end, mode, first);
            if (end > extent)
                break;
        }
        if (!found)
            return null;
        var offset = this.firstShown(found, mode, whole);
        return { count: this.countBefore(found) + offset, start: this.characterEdges(found, offset, mode).start, node: found };
    },

    // The characters of the body's text before a node of it, as the engine
    // gives the text of the range from the body's start to the node.
    countBefore: function (node) {
        var range = document.createRange();
        range.setStart(document.body, 0);
        range.setEnd(node, 0);
        return range.toString().length;
    },

    // The character counted in the body's text: {node, offset}, null when the
    // text is shorter. Found by halving the children of the body, and then of
    // the child holding it, by the length of their text.
    characterAt: function (count) {
        var asked = count;
        var found = this.stillFound(asked);
        if (found)
            return found;
        for (var element = document.body; ;) {
            var nodes = element.childNodes;
            var low = 0;
            var high = nodes.length;
            var before = 0; // the characters of nodes[0..low)
            while (low < high) {
                var middle = (low + high) >> 1;
                var through = before + this.textLength(nodes[low], nodes[middle]);
                if (through > count) {
                    high = middle;
                } else {
                    before = through;
                    low = middle + 1;
                }
            }
            if (low >= nodes.length)
                return null;
            var node = nodes[low];
            count -= before;
            if (node.nodeType !== Node.ELEMENT_NODE) {
                this.found = { count: asked, node: node, offset: count };
                return this.found;
            }
            element = node;
        }
    },

    // The length of the text from the start of a node to the end of a sibling
    // of it (or of itself). The range is bounded inside the two nodes: the
    // engine finds a boundary given as a child's index by going through the
    // children before it.
    textLength: function (first, last) {
        var range = document.createRange();
        range.setEnd(last, last.nodeType === Node.ELEMENT_NODE ? last.childNodes.length : last.length);
        range.setStart(first, 0);
        return range.toString().length;
    },

    // The character characterAt found last, {count, node, offset}, while no
    // node of the body has changed since.
    found: null,
    changes: null,

    stillFound: function (count) {
        if (!this.changes) {
            var self = this;
            this.changes = new MutationObserver(function () {
                self.found = null;
            });
            this.changes.observe(document.body, { childList: true, characterData: true, subtree: true });
        }
        if (this.changes.takeRecords().length > 0)
            this.found = null;
        return this.found && this.found.count === count ? this.found : null;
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
        if (!document.body || count < 0)
            return null;
        var at = this.characterAt(count);
        return at ? this.characterEdges(at.node, at.offset, this.writingMode()).start - start : null;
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

// The text and pictures of the page near a stretch of its block axis, found
// without going through the whole chapter. The children of an element follow
// one another along the block axis in the order of the text, or stand side
// by side (the cells of a row): those that start past the stretch are found
// by halving, and from the last child that starts before its end back to two
// that end before its start, the search goes down only into those reaching
// into it. Lengths are along the block axis, in pixels from the view's
// block-start edge (textPlace.blockEdges).
var flow = {
    range: null,

    // A node's box in the view; null for one without (a white space the
    // layout collapsed, an element not shown).
    box: function (node) {
        var box;
        if (node.nodeType === Node.TEXT_NODE) {
            var range = this.range || (this.range = document.createRange());
            range.selectNodeContents(node);
            box = range.getBoundingClientRect();
        } else if (node.nodeType === Node.ELEMENT_NODE) {
            box = node.getBoundingClientRect();
        } else {
            return null;
        }
        return box.width > 0 || box.height > 0 ? box : null;
    },

    // The index of the first of nodes from which on every node with a box
    // starts at or past end.
    firstPast: function (nodes, end, mode) {
        var low = 0;
        var high = nodes.length;
        while (low < high) {
            var middle = (low + high) >> 1;
            var at = middle;
            var box = null;
            while (at < high && !(box = this.box(nodes[at])))
                ++at;
            if (!box || textPlace.blockEdges(box, mode).start >= end)
                high = middle;
            else
                low = at + 1;
        }
        return low;
    },

    // Calls visit(node, box) with the text nodes and elements below element
    // whose boxes reach into start..end, in the order of the text, an element
    // before what it holds, until visit returns true; true when it did.
    near: function (element, start, end, mode, visit) {
        var nodes = element.childNodes;
        var reaching = [];
        var missed = 0;
        for (var i = this.firstPast(nodes, end, mode) - 1; i >= 0 && missed < 2; --i) {
            var box = this.box(nodes[i]);
            if (!box)
                continue;
            if (textPlace.blockEdges(box, mode).end > start) {
                reaching.push(nodes[i], box);
                missed = 0;
            } else {
                ++missed;
            }
        }
        for (var r = reaching.length - 2; r >= 0; r -= 2) {
            var node = reaching[r];
            if (visit(node, reaching[r + 1]))
                return true;
            if (node.nodeType === Node.ELEMENT_NODE && node.firstChild && this.near(node, start, end, mode, visit))
                return true;
        }
        return false;
    },

    // The node before node in the order of the text, in the body.
    before: function (node) {
        if (!node.previousSibling)
            return node.parentNode === document.body ? null : node.parentNode;
        node = node.previousSibling;
        while (node.lastChild)
            node = node.lastChild;
        return node;
    },

    // The last node of the body's text that holds accepts and that has a box:
    // {node, box}; null when there is none.
    last: function (holds) {
        var node = document.body.lastChild;
        while (node && node.lastChild)
            node = node.lastChild;
        for (; node; node = this.before(node)) {
            var box = holds(node) ? this.box(node) : null;
            if (box)
                return { node: node, box: box };
        }
        return null;
    },

    // The first character of a text node from from on whose edges test accepts;
    // to when none does. The characters of a node follow one another along
    // the block axis.
    firstCharacter: function (node, from, to, mode, test) {
        while (from < to) {
            var middle = (from + to) >> 1;
            if (test(textPlace.characterEdges(node, middle, mode)))
                to = middle;
            else
                from = middle + 1;
        }
        return from;
    },

    // The characters of a text node whose boxes reach into start..end: [from, to).
    charactersWithin: function (node, start, end, mode) {
        var length = node.data.length;
        var from = this.firstCharacter(node, 0, length, mode, function (edges) {
            return edges.end > start;
        });
        return [from, this.firstCharacter(node, from, length, mode, function (edges) {
            return edges.start >= end;
        })];
    }
};

// The glyphs of a line of text reach past its box where the font's glyphs
// are taller than its ascent and descent (accents, deep descenders) and,
// with lines set closer than their boxes (a line-height below the font's
// height), into the boxes of the lines next to it. Each character is drawn
// once in a canvas in its font and its ink measured, the characters of a line
// that many are not measured yet all together; a line's glyphs reach as far
// as those of its characters do. Glyphs larger than a canvas of the largest
// size holds are measured at that size and scaled. Lengths are along the
// block axis, in pixels, as textPlace.blockEdges gives them.
var glyphInk = {
    // The view's text size multiplier, which a canvas's text takes too.
    textZoom: 1,
    // Ink this faint (of 255) is not seen.
    faint: 24,
    spare: 1,
    // The largest size glyphs are drawn at to be measured, in pixels; the
    // canvas is four times as wide and as high.
    largest: 64,
    // More characters of a line than this not measured yet are measured
    // together, their ink kept for those characters together.
    singly: 8,
    canvas: null,
    context: null,
    // By font (at the size measured) and orientation, each character's ink,
    // and that of characters measured together under "\u0000" and them:
    // [over, under], the pixels from the over edge of its box (the top; in
    // vertical writing the right edge) to its ink's nearest and farthest
    // pixel, for a glyph set sideways or across; [left, right] from its middle
    // for an upright one; null for characters that draw nothing, undefined
    // where the canvas cannot draw in the font.
    measured: {},

    // Upright in vertical writing: the scripts set so (CJK, kana, hangul,
    // their punctuation and full-width forms), unless the text is turned.
    upright: function (character, orientation) {
        if (orientation === "upright")
            return true;
        if (orientation === "sideways" || orientation === "sideways-right")
            return false;
        var c = character.charCodeAt(0);
        if (c >= 0xD800 && c <= 0xDBFF)
            return true; // beyond the basic plane: ideographs, emoji
        return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xA960 && c <= 0xA97F)
                || (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE1F)
                || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
    },

    // The one canvas glyphs are drawn in, made at its largest size.
    drawing: function () {
        if (!this.context) {
            this.canvas = document.createElementNS("http://www.w3.org/1999/xhtml", "canvas");
            this.canvas.width = 4 * this.largest;
            this.canvas.height = 4 * this.largest;
            this.context = this.canvas.getContext("2d");
        }
        return this.context;
    },

    // The ink of characters drawn over one another in font, of pixels (at
    // most largest) as drawn (see measured).
    draw: function (font, pixels, characters, upright) {
        var pad = Math.ceil(pixels);
        if (!(pad > 0) || pad > this.largest)
            return undefined;
        var context = this.drawing();
        context.font = "1px serif";
        context.font = font;
        if (context.font === "1px serif")
            return undefined;
        var width = 4 * pad;
        var height = 4 * pad;
        context.clearRect(0, 0, width, height);
        context.textBaseline = "top";
        context.textAlign = upright ? "center" : "left";
        context.fillStyle = "#000";
        for (var i = 0; i < characters.length; ++i)
            context.fillText(characters[i], upright ? 2 * pad : pad, pad);
        var data = context.getImageData(0, 0, width, height).data;
        var across = upright ? width : height;
        var along = upright ? height : width;
        var faint = this.faint;
        var inked = function (a) {
            for (var b = 0; b < along; ++b) {
                if (data[4 * (upright ? b * width + a : a * width + b) + 3] > faint)
                    return true;
            }
            return false;
        };
        var first = 0;
        while (first < across && !inked(first))
            ++first;
        if (first === across)
            return null;
        var last = across - 1;
        while (last > first && !inked(last))
            --last;
        return upright ? [first - 2 * pad, last + 1 - 2 * pad] : [first - pad, last + 1 - pad];
    },

    // The ink of the characters of a line all together, in font of pixels
    // (see measured).
    ofCharacters: function (font, pixels, characters, upright) {
        var key = (upright ? "u " : "s ") + this.textZoom + " " + font;
        var known = this.measured[key] || (this.measured[key] = {});
        var ink = null;
        var add = function (more) {
            if (more && ink)
                ink = [Math.min(ink[0], more[0]), Math.max(ink[1], more[1])];
            else if (more)
                ink = more;
        };
        var unknown = [];
        var named = {};
        for (var c = 0; c < characters.length; ++c) {
            var character = characters[c];
            if (known.hasOwnProperty(character)) {
                if (known[character] === undefined)
                    return undefined;
                add(known[character]);
            } else if (!named.hasOwnProperty(character)) {
                named[character] = true;
                unknown.push(character);
            }
        }
        var together = unknown.length > this.singly ? "\u0000" + unknown.join("") : null;
        if (together !== null) {
            if (!known.hasOwnProperty(together))
                known[together] = this.draw(font, pixels, unknown, upright);
            if (known[together] === undefined)
                return undefined;
            add(known[together]);
            return ink;
        }
        for (var u = 0; u < unknown.length; ++u) {
            var measured = known[unknown[u]] = this.draw(font, pixels, [unknown[u]], upright);
            if (measured === undefined)
                return undefined;
            add(measured);
        }
        return ink;
    },

    // The characters of a text node from from to to on each of its lines
    // (boxes along the block axis, in order): a line holds those whose boxes'
    // middles lie nearer to it than to the next.
    lineTexts: function (node, from, to, lines, mode) {
        var texts = [];
        for (var i = 0; i < lines.length; ++i) {
            var end = to;
            if (i + 1 < lines.length) {
                var boundary = (lines[i].start + lines[i].end + lines[i + 1].start + lines[i + 1].end) / 4;
                end = flow.firstCharacter(node, from, to, mode, function (edges) {
                    return (edges.start + edges.end) / 2 >= boundary;
                });
            }
            texts.push(node.data.substring(from, end));
            from = end;
        }
        return texts;
    },

    // The ink of each line of a text node's characters from from to to:
    // {start, end} along the block axis for each of its boxes
    // (textPlace.blockEdges), null where nothing could be measured.
    ofNode: function (node, from, to, boxes, mode) {
        var element = node.parentNode && node.parentNode.nodeType === Node.ELEMENT_NODE ? node.parentNode : null;
        var style = element ? getComputedStyle(element) : null;
        var drawn = style ? parseFloat(style.fontSize) : NaN;
        if (!(drawn > 0))
            return boxes.map(function () { return null; });
        // A glyph measured smaller is a pixel of that size off at most.
        var pixels = Math.min(drawn, this.largest);
        var scale = drawn / pixels;
        var blur = scale > 1 ? scale : 0;
        var font = [style.fontStyle, style.fontVariant, style.fontWeight,
                    pixels / (this.textZoom > 0 ? this.textZoom : 1) + "px", style.fontFamily].join(" ");
        var orientation = mode ? (style.webkitTextOrientation || style.textOrientation || "mixed") : "";
        var transform = style.textTransform;
        // The boxes of one line (runs of another direction) share it.
        var lines = [];
        var lineOf = [];
        boxes.forEach(function (box) {
            var last = lines[lines.length - 1];
            if (!last || Math.abs(last.start - box.start) > 1 || Math.abs(last.end - box.end) > 1)
                lines.push({ start: box.start, end: box.end });
            lineOf.push(lines.length - 1);
        });
        var texts = lines.length > 1 ? this.lineTexts(node, from, to, lines, mode) : [node.data.substring(from, to)];
        var self = this;
        var inks = texts.map(function (text, i) {
            if (transform === "uppercase")
                text = text.toUpperCase();
            else if (transform === "lowercase")
                text = text.toLowerCase();
            var length = lines[i].end - lines[i].start;
            var characters = text.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]|[^\s]/g) || [];
            var sideways = [];
            var upright = [];
            characters.forEach(function (character) {
                (mode !== "" && self.upright(character, orientation) ? upright : sideways).push(character);
            });
            var across = self.ofCharacters(font, pixels, sideways, false);
            var turned = self.ofCharacters(font, pixels, upright, true);
            if (across === undefined || turned === undefined)
                return null;
            var over = Infinity;
            var under = -Infinity;
            if (across) {
                over = across[0] * scale - blur;
                under = across[1] * scale + blur;
            }
            if (turned) {
                over = Math.min(over, length / 2 - turned[1] * scale - blur);
                under = Math.max(under, length / 2 - turned[0] * scale + blur);
            }
            return over < under ? { over: over, under: under } : null;
        });
        // A pixel more on either side: the page may draw a glyph a pixel off
        // where the canvas did.
        var spare = this.spare;
        return boxes.map(function (box, i) {
            var ink = inks[lineOf[i]];
            if (!ink)
                return null;
            // The over edge is the block-start edge, but in vertical-lr, whose lines follow one another to the right.
            if (mode === "vertical-lr")
                return { start: box.end - ink.under - spare, end: box.end - ink.over + spare };
            return { start: box.start + ink.over - spare, end: box.start + ink.under + spare };
        });
    }
};

// The paged view: a page ends just before the first line that does not fit
// whole, and the next page starts with that line; going back mirrors it. A
// line is a box of text as the page lays it out (Range.getClientRects) with
// the ink of its glyphs (glyphInk), or a picture, drawing, frame or form
// field. A page ends below every glyph of its last line and the next starts
// below them too, where the box of the line after reaches back above them.
// Lengths are along the block axis, in pixels from the view's block-start
// edge (textPlace.blockEdges).
var pages = {
    // This much of a line past an edge is not seen: the boxes of lines are
    // whole pixels, and those of neighbouring lines may overlap by one.
    tolerance: 1,
    pictures: "img, svg, video, audio, canvas, iframe, object, embed, input, textarea, select, button, math",

    // Calls visit(line) with the lines of the text nodes, pictures and
    // fields near start..end (flow.near: as far from it again as it is long,
    // or a view's length when it has no end) whose boxes, widened by their
    // own length on either side (as far as their glyphs may reach),
    // near(start, end) accepts: the lines they hold may then matter. A line
    // is {start, end} of its glyphs (glyphs true; of its box where they could
    // not be measured, or boxesOnly) and {boxStart, boxEnd}. A line's box may
    // reach a pixel past its node's.
    eachLine: function (start, end, near, visit, boxesOnly) {
        if (!document.body)
            return;
        var mode = textPlace.writingMode();
        var reach = end < Infinity ? end - start : mode ? textPlace.viewWidth() : window.innerHeight;
        var from = start - reach;
        var to = end + reach;
        var pictures = this.pictures;
        var range = document.createRange();
        flow.near(document.body, from, to, mode, function (node, whole) {
            if (node.nodeType === Node.ELEMENT_NODE) {
                if (whole.width > 0 && whole.height > 0 && node.matches(pictures)) {
                    var picture = textPlace.blockEdges(whole, mode);
                    if (near(picture.start, picture.end))
                        visit({ start: picture.start, end: picture.end, boxStart: picture.start, boxEnd: picture.end, glyphs: false });
                }
                return false;
            }
            if (node.nodeType !== Node.TEXT_NODE || !/\S/.test(node.data))
                return false;
            var edges = textPlace.blockEdges(whole, mode);
            var length = edges.end - edges.start + 1;
            if (!near(edges.start - length, edges.end + length))
                return false;
            // Of a text node longer than the stretch, the characters in it.
            var part = edges.start < from || edges.end > to ? flow.charactersWithin(node, from, to, mode) : [0, node.data.length];
            if (part[0] >= part[1])
                return false;
            // Moved within the node: a boundary moved from another node is
            // compared with it by going through the children of the body.
            range.selectNodeContents(node);
            range.setStart(node, part[0]);
            range.setEnd(node, part[1]);
            var rects = range.getClientRects();
            var boxes = [];
            for (var i = 0; i < rects.length; ++i) {
                if (rects[i].width > 0 && rects[i].height > 0) {
                    var box = textPlace.blockEdges(rects[i], mode);
                    var extent = box.end - box.start;
                    if (near(box.start - extent, box.end + extent))
                        boxes.push(box);
                }
            }
            var inks = boxesOnly || boxes.length === 0 ? [] : glyphInk.ofNode(node, part[0], part[1], boxes, mode);
            for (var b = 0; b < boxes.length; ++b) {
                var ink = inks[b] || boxes[b];
                visit({ start: ink.start, end: ink.end, boxStart: boxes[b].start, boxEnd: boxes[b].end, glyphs: !!inks[b] });
            }
            return false;
        });
    },

    // Where a page edge goes between the glyphs of the lines before it,
    // which end at low, and those after it, which start at high: where the
    // box of the line after starts when that lies between, else as near it
    // as it can. When the glyphs overlap the lines before are shown whole.
    // Glyphs are painted in whole pixels: the edge is one too.
    between: function (box, low, high) {
        var after = Math.ceil(low - 0.01);
        var before = Math.floor(high + 0.01);
        return after >= before ? after : Math.min(Math.max(box, after), before);
    },

    // Where the page starting at top ends: before the first line that
    // reaches past top + size and starts below top, below the glyphs of the
    // lines before it; top + size when no line does (the edge falls between
    // lines, or in a line taller than the page). Glyphs fit a pixel before
    // the edge, which they may be drawn off by, boxes within the tolerance.
    end: function (top, size) {
        var edge = top + size;
        var low = top + this.tolerance;
        var high = edge + this.tolerance;
        var lines = [];
        this.eachLine(low, high, function (start, end) {
            return end > low && start < high;
        }, function (line) {
            lines.push(line);
        });
        var fits = function (line) {
            return line.end <= (line.glyphs ? edge - glyphInk.spare : high);
        };
        var cut = edge;
        var boxCut = edge;
        lines.forEach(function (line) {
            if (!fits(line) && line.start > low && line.start < cut) {
                cut = line.start;
                boxCut = Math.min(line.boxStart, cut);
            }
        });
        var before = top;
        lines.forEach(function (line) {
            if (line.glyphs && fits(line) && line.start < cut)
                before = Math.max(before, line.end);
        });
        return this.between(boxCut, before, cut);
    },

    // Where the page ending at end starts: at the first line that starts at
    // or past end - size (a line reaching above it is left to the page
    // before; a page starts at a line's start, whichever way it was turned
    // to), below the glyphs of the lines before it, or at end - size when no
    // line starts in between.
    start: function (end, size) {
        var edge = end - size;
        var lines = [];
        this.eachLine(edge, end, function (start, stop) {
            return stop > edge && start < end;
        }, function (line) {
            lines.push(line);
        });
        // The page holds the glyphs before end as the page turned on to it would (end).
        lines.forEach(function (line) {
            if (line.glyphs && line.start < end && line.end <= end)
                edge = Math.max(edge, line.end + glyphInk.spare - size);
        });
        var next = end;
        var boxNext = end;
        var before = edge;
        lines.forEach(function (line) {
            if (line.start >= edge && line.start < next) {
                next = line.start;
                boxNext = line.boxStart;
            }
        });
        lines.forEach(function (line) {
            if (line.glyphs && line.start < next)
                before = Math.max(before, line.end);
        });
        return next < end ? this.between(boxNext, before, next) : edge;
    },

    // Where a page laid at the view's start starts: at the first line whose
    // glyphs reach into the view (moved back to it when the view's
    // block-start edge cuts it, or on to it across the room before it),
    // below the glyphs of the lines before it, as a page turned back to it
    // starts (start); 0 when the edge falls in a line longer than size, no
    // line follows, or none comes before the first.
    lineAtStart: function (size) {
        var tolerance = this.tolerance;
        var lines = [];
        this.eachLine(-size, size, function (start, end) {
            return end > -size && start < size;
        }, function (line) {
            lines.push(line);
        });
        var first = null;
        var long = false;
        lines.forEach(function (line) {
            if (line.end <= tolerance)
                return;
            if (line.end - line.start > size)
                long = long || line.start < 0;
            else if (!first || line.start < first.start)
                first = line;
        });
        if (!first || long || first.start >= size)
            return 0;
        var before = -Infinity;
        lines.forEach(function (line) {
            if (line.glyphs && line.start < first.start)
                before = Math.max(before, line.end);
        });
        // At the text's start the page starts there.
        if (first.start >= 0 && before === -Infinity)
            return 0;
        return this.between(first.boxStart, before, first.start);
    },

    // The end of the last line, with the pixel its glyphs keep before the
    // edge of a page (end); 0 on a page without any. The last lines are
    // those near the end of the text's last node, and those that reach past
    // it.
    lastEnd: function () {
        var pictures = this.pictures;
        var last = document.body ? flow.last(function (node) {
            return node.nodeType === Node.TEXT_NODE ? /\S/.test(node.data)
                                                    : node.nodeType === Node.ELEMENT_NODE && node.matches(pictures);
        }) : null;
        if (!last)
            return 0;
        var boxes = 0;
        this.eachLine(textPlace.blockEdges(last.box, textPlace.writingMode()).end, Infinity, function (start, end) {
            return end > boxes;
        }, function (line) {
            boxes = Math.max(boxes, line.boxEnd);
        }, true);
        var end = 0;
        this.eachLine(boxes, Infinity, function (start, stop) {
            return stop > boxes;
        }, function (line) {
            end = Math.max(end, line.end + (line.glyphs ? glyphInk.spare : 0));
        });
        return end;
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

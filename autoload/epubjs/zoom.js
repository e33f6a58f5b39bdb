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

// The glyphs of a line of text reach past its box where the font's glyphs
// are taller than its ascent and descent (accents, deep descenders) and,
// with lines set closer than their boxes (a line-height below the font's
// height), into the boxes of the lines next to it. Each character is drawn
// once in a canvas in its font and its ink measured; a line's glyphs reach
// as far as those of its characters do. Lengths are along the block axis,
// in pixels, as textPlace.blockEdges gives them.
var glyphInk = {
    // The view's text size multiplier, which a canvas's text takes too.
    textZoom: 1,
    // Ink this faint (of 255) is not seen.
    faint: 24,
    spare: 1,
    canvas: null,
    // By font and orientation, each character's ink: [over, under], the
    // pixels from the over edge of its box (the top; in vertical writing the
    // right edge) to its ink's nearest and farthest pixel, for a glyph set
    // sideways or across; [left, right] from its middle for an upright one;
    // null for a character that draws nothing.
    measured: {},

    // The font of an element as a canvas takes it.
    fontOf: function (style) {
        var size = parseFloat(style.fontSize) / (this.textZoom > 0 ? this.textZoom : 1);
        if (!(size > 0))
            return null;
        return [style.fontStyle, style.fontVariant, style.fontWeight, size + "px", style.fontFamily].join(" ");
    },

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

    // The ink of one character (see measured); undefined when the canvas
    // cannot draw in the font.
    character: function (font, size, character, upright) {
        var key = (upright ? "u " : "s ") + this.textZoom + " " + font;
        var known = this.measured[key] || (this.measured[key] = {});
        if (known.hasOwnProperty(character))
            return known[character];
        if (!this.canvas)
            this.canvas = document.createElementNS("http://www.w3.org/1999/xhtml", "canvas");
        var pad = Math.ceil(size * (this.textZoom > 0 ? this.textZoom : 1));
        var width = 4 * pad;
        var height = 4 * pad;
        if (!(pad > 0) || pad > 1000)
            return undefined;
        this.canvas.width = width;
        this.canvas.height = height;
        var context = this.canvas.getContext("2d");
        context.font = "1px serif";
        context.font = font;
        if (context.font === "1px serif")
            return undefined;
        context.textBaseline = "top";
        context.textAlign = upright ? "center" : "left";
        context.fillStyle = "#000";
        context.fillText(character, upright ? 2 * pad : pad, pad);
        var data = context.getImageData(0, 0, width, height).data;
        var first = -1;
        var last = -1;
        for (var a = 0; a < (upright ? width : height); ++a) {
            for (var b = 0; b < (upright ? height : width); ++b) {
                var at = upright ? b * width + a : a * width + b;
                if (data[4 * at + 3] > this.faint) {
                    if (first < 0)
                        first = a;
                    last = a;
                    break;
                }
            }
        }
        var ink = first < 0 ? null : upright ? [first - 2 * pad, last + 1 - 2 * pad] : [first - pad, last + 1 - pad];
        known[character] = ink;
        return ink;
    },

    // The characters of a text node on each of its lines (boxes along the
    // block axis, in order): a line holds those whose boxes' middles lie
    // nearer to it than to the next.
    lineTexts: function (node, lines, mode) {
        var texts = [];
        var from = 0;
        for (var i = 0; i < lines.length; ++i) {
            var to = node.data.length;
            if (i + 1 < lines.length) {
                var boundary = (lines[i].start + lines[i].end + lines[i + 1].start + lines[i + 1].end) / 4;
                var low = from;
                var high = node.data.length;
                while (low < high) {
                    var middle = (low + high) >> 1;
                    var edges = textPlace.characterEdges(node, middle, mode);
                    if ((edges.start + edges.end) / 2 < boundary)
                        low = middle + 1;
                    else
                        high = middle;
                }
                to = low;
            }
            texts.push(node.data.substring(from, to));
            from = to;
        }
        return texts;
    },

    // The ink of each line of a text node: {start, end} along the block axis
    // for each of its boxes (textPlace.blockEdges), null where nothing could
    // be measured.
    ofNode: function (node, boxes, mode) {
        var element = node.parentNode && node.parentNode.nodeType === Node.ELEMENT_NODE ? node.parentNode : null;
        var style = element ? getComputedStyle(element) : null;
        var font = style ? this.fontOf(style) : null;
        if (!font)
            return boxes.map(function () { return null; });
        var size = parseFloat(style.fontSize) / (this.textZoom > 0 ? this.textZoom : 1);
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
        var texts = lines.length > 1 ? this.lineTexts(node, lines, mode) : [node.data];
        var self = this;
        var inks = texts.map(function (text, i) {
            if (transform === "uppercase")
                text = text.toUpperCase();
            else if (transform === "lowercase")
                text = text.toLowerCase();
            var length = lines[i].end - lines[i].start;
            var over = Infinity;
            var under = -Infinity;
            var characters = text.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]|[^\s]/g) || [];
            for (var c = 0; c < characters.length; ++c) {
                var upright = mode !== "" && self.upright(characters[c], orientation);
                var ink = self.character(font, size, characters[c], upright);
                if (ink === undefined)
                    return null;
                if (ink === null)
                    continue;
                over = Math.min(over, upright ? length / 2 - ink[1] : ink[0]);
                under = Math.max(under, upright ? length / 2 - ink[0] : ink[1]);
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

    // Calls visit(line) with the lines of every text node, picture or field
    // whose box, from start to end and widened by its own length on either
    // side (as far as its glyphs may reach), near(start, end) accepts: the
    // lines it holds may then matter. A line is {start, end} of its glyphs
    // (glyphs true; of its box where they could not be measured, or
    // boxesOnly) and {boxStart, boxEnd}. A line's box may reach a pixel past
    // its node's.
    eachLine: function (near, visit, boxesOnly) {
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
            var reach = edges.end - edges.start + 1;
            if (!near(edges.start - reach, edges.end + reach))
                continue;
            var rects = range.getClientRects();
            var boxes = [];
            for (var i = 0; i < rects.length; ++i) {
                if (rects[i].width > 0 && rects[i].height > 0) {
                    var box = textPlace.blockEdges(rects[i], mode);
                    var length = box.end - box.start;
                    if (near(box.start - length, box.end + length))
                        boxes.push(box);
                }
            }
            if (boxes.length === 0)
                continue;
            var inks = boxesOnly ? [] : glyphInk.ofNode(node, boxes, mode);
            for (var b = 0; b < boxes.length; ++b) {
                var ink = inks[b] || boxes[b];
                visit({ start: ink.start, end: ink.end, boxStart: boxes[b].start, boxEnd: boxes[b].end, glyphs: !!inks[b] });
            }
        }
        var pictures = document.body.querySelectorAll(this.pictures);
        for (var p = 0; p < pictures.length; ++p) {
            var frame = pictures[p].getBoundingClientRect();
            if (frame.width > 0 && frame.height > 0) {
                var picture = textPlace.blockEdges(frame, mode);
                if (near(picture.start, picture.end))
                    visit({ start: picture.start, end: picture.end, boxStart: picture.start, boxEnd: picture.end, glyphs: false });
            }
        }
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
        this.eachLine(function (start, end) {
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
        this.eachLine(function (start, stop) {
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
        this.eachLine(function (start, end) {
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
    // edge of a page (end); 0 on a page without any.
    lastEnd: function () {
        var boxes = 0;
        this.eachLine(function (start, end) {
            return end > boxes;
        }, function (line) {
            boxes = Math.max(boxes, line.boxEnd);
        }, true);
        var last = 0;
        this.eachLine(function (start, end) {
            return end > boxes;
        }, function (line) {
            last = Math.max(last, line.end + (line.glyphs ? glyphInk.spare : 0));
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

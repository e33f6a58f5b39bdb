// Zoom of fixed-layout pages: the page's svg scaled to one of eight sizes.

// A length such as "600px" split into its number and its unit.
function splitLength(text) {
    var m = /^\s*([0-9]*\.?[0-9]+)\s*(.*)$/.exec(String(text));
    return m ? { number: parseFloat(m[1]), unit: m[2] } : null;
}

var zoom = {
    sizes: [0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2],
    currentSize: 3,
    svgOrigWidth: null,
    svgOrigHeight: null,
    viewPortOriginalWidth: null,
    viewPortOriginalHeight: null,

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

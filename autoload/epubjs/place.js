// The place being read: the first character of the body's text whose line
// reaches into the view, counted in the body's text. The count outlives a new
// layout (another text size, the next opening of the book) and the reader's
// own marks, which only wrap the text in elements.
var textPlace = {
    // Where the text stood before the layout changed: {count, top}.
    kept: null,

    textNodes: function () {
        return document.body ? document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false) : null;
    },

    characterBox: function (node, offset) {
        var range = document.createRange();
        range.setStart(node, offset);
        range.setEnd(node, Math.min(offset + 1, node.data.length));
        return range.getBoundingClientRect();
    },

    // The first character of a text node whose line ends below the view's top.
    firstShown: function (node) {
        var low = 0;
        var high = node.data.length - 1;
        while (low < high) {
            var middle = (low + high) >> 1;
            if (this.characterBox(node, middle).bottom > 0)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    },

    // {count, top} of the first character at the top of the view; null on a
    // page without text.
    atTop: function () {
        var walker = this.textNodes();
        if (!walker)
            return null;
        var range = document.createRange();
        var count = 0;
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            if (/\S/.test(node.data)) {
                range.selectNodeContents(node);
                var box = range.getBoundingClientRect();
                if ((box.width > 0 || box.height > 0) && box.bottom > 0) {
                    var offset = this.firstShown(node);
                    return { count: count + offset, top: this.characterBox(node, offset).top };
                }
            }
            count += node.data.length;
        }
        return null;
    },

    // The count of the character at the top of the view, -1 without text.
    countAtTop: function () {
        var place = this.atTop();
        return place ? place.count : -1;
    },

    // How far the page must scroll down for the character counted to stand
    // top pixels below the view's top; null when the text is shorter.
    shiftTo: function (count, top) {
        var walker = this.textNodes();
        if (!walker || count < 0)
            return null;
        var passed = 0;
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            if (count < passed + node.data.length)
                return this.characterBox(node, count - passed).top - top;
            passed += node.data.length;
        }
        return null;
    },

    keep: function () {
        this.kept = this.atTop();
        return this.kept !== null;
    },

    shiftToKept: function () {
        var kept = this.kept;
        this.kept = null;
        return kept ? this.shiftTo(kept.count, kept.top) : null;
    },

    // Of the elements named by ids ("" for the page's start), the last whose
    // top is at or above the view's top; -1 when none is.
    lastStartedAbove: function (ids) {
        var found = -1;
        for (var i = 0; i < ids.length; ++i) {
            var top = -window.scrollY;
            if (ids[i] !== "") {
                var element = document.getElementById(ids[i]);
                if (!element)
                    continue;
                top = element.getBoundingClientRect().top;
            }
            if (top <= 4 && (found < 0 || top >= this.topOf(ids[found])))
                found = i;
        }
        return found;
    },

    topOf: function (id) {
        var element = id === "" ? null : document.getElementById(id);
        return element ? element.getBoundingClientRect().top : -window.scrollY;
    }
};

// The first character of the text that reaches into the view past its
// block-start edge (the top; in vertical writing the right edge for
// vertical-rl, the left one for vertical-lr), as [the path of its text node
// from the body (child numbers), its offset in that node, the pixels from the
// edge to its box]; [] without text.
(function () {
    var style = getComputedStyle(document.body);
    var mode = style.webkitWritingMode || style.writingMode;
    var width = Math.min(document.documentElement.clientWidth, window.innerWidth);
    var edges = function (r) {
        if (mode === "vertical-rl")
            return [width - r.right, width - r.left];
        return mode === "vertical-lr" ? [r.left, r.right] : [r.top, r.bottom];
    };
    var path = function (node) {
        var steps = [];
        for (var at = node; at !== document.body; at = at.parentNode) {
            var n = 0;
            for (var sibling = at.previousSibling; sibling; sibling = sibling.previousSibling)
                ++n;
            steps.unshift(n);
        }
        return steps.join("/");
    };
    var range = document.createRange();
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        range.selectNodeContents(node);
        if (edges(range.getBoundingClientRect())[1] <= 0)
            continue;
        for (var i = 0; i < node.data.length; ++i) {
            if (/\s/.test(node.data[i]))
                continue;
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            var box = edges(range.getBoundingClientRect());
            if (box[1] > 0)
                return [path(node), i, box[0]];
        }
    }
    return [];
})()

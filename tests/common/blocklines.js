// The boxes of the page's lines of text and of its pictures along the page's
// block axis, as [the view's length along that axis, the pixels the view has
// scrolled along it from the text's start, [[start, end, left, top, right,
// bottom, text], ...]]: start and end in pixels from the view's block-start
// edge (the top; in vertical writing the right edge for vertical-rl, the left
// one for vertical-lr), left to bottom the box in the view's coordinates,
// text true for a line of text, false for a picture.
(function () {
    var style = getComputedStyle(document.body);
    var mode = style.webkitWritingMode || style.writingMode;
    var width = Math.min(document.documentElement.clientWidth, window.innerWidth);
    var height = Math.min(document.documentElement.clientHeight, window.innerHeight);
    var sideways = mode === "vertical-rl" || mode === "vertical-lr";
    var progress = mode === "vertical-rl" ? -window.scrollX : mode === "vertical-lr" ? window.scrollX : window.scrollY;
    var boxes = [];
    var add = function (r, text) {
        if (!(r.width > 0 && r.height > 0))
            return;
        var start = mode === "vertical-rl" ? width - r.right : mode === "vertical-lr" ? r.left : r.top;
        var end = mode === "vertical-rl" ? width - r.left : mode === "vertical-lr" ? r.right : r.bottom;
        boxes.push([start, end, r.left, r.top, r.right, r.bottom, text]);
    };
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!/\S/.test(node.data))
            continue;
        var range = document.createRange();
        range.selectNodeContents(node);
        var rects = range.getClientRects();
        for (var i = 0; i < rects.length; ++i)
            add(rects[i], true);
    }
    var pictures = document.body.getElementsByTagName("img");
    for (var p = 0; p < pictures.length; ++p)
        add(pictures[p].getBoundingClientRect(), false);
    return [sideways ? width : height, progress, boxes];
})()

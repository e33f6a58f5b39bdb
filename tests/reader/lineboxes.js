// The box of every line of text on the page, in the view's coordinates, as
// [left, top, right, bottom] rows.
(function () {
    var boxes = [];
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!/\S/.test(node.data))
            continue;
        var range = document.createRange();
        range.selectNodeContents(node);
        var rects = range.getClientRects();
        for (var i = 0; i < rects.length; ++i) {
            if (rects[i].width > 0)
                boxes.push([rects[i].left, rects[i].top, rects[i].right, rects[i].bottom]);
        }
    }
    return boxes;
})()

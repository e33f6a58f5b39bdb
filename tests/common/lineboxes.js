// The box of every line of text on the page, in the view's coordinates, as
// [left, top, right, bottom] rows. The runs of one line of mixed direction
// (right-to-left text in a left-to-right paragraph, its stops aside) make
// one box.
(function () {
    var boxes = [];
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!/\S/.test(node.data))
            continue;
        var range = document.createRange();
        range.selectNodeContents(node);
        var rects = range.getClientRects();
        var line = null;
        for (var i = 0; i < rects.length; ++i) {
            var r = rects[i];
            if (!(r.width > 0))
                continue;
            if (line && Math.abs(line[1] - r.top) < 1 && Math.abs(line[3] - r.bottom) < 1) {
                line[0] = Math.min(line[0], r.left);
                line[2] = Math.max(line[2], r.right);
                continue;
            }
            line = [r.left, r.top, r.right, r.bottom];
            boxes.push(line);
        }
    }
    return boxes;
})()

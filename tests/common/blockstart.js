// Where the view stands along the page's block axis, as [the id of the first
// paragraph reaching into the view past its block-start edge, the pixels the
// view has scrolled from the text's start]. The block-start edge is the top;
// in vertical writing the right edge (vertical-rl) or the left one (vertical-lr).
(function () {
    var style = getComputedStyle(document.documentElement);
    var mode = style.webkitWritingMode || style.writingMode;
    // In quirks mode the root element is as wide as the text set sideways.
    var right = Math.min(document.documentElement.clientWidth, window.innerWidth);
    var progress = mode === "vertical-rl" ? -window.scrollX : mode === "vertical-lr" ? window.scrollX : window.scrollY;
    var paragraphs = document.getElementsByTagName("p");
    for (var i = 0; i < paragraphs.length; ++i) {
        var box = paragraphs[i].getBoundingClientRect();
        var reaches = mode === "vertical-rl" ? box.left < right : mode === "vertical-lr" ? box.right > 0 : box.bottom > 0;
        if (reaches)
            return [paragraphs[i].id, progress];
    }
    return ["", progress];
})()

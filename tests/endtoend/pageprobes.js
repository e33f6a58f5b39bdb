// Read by the end-to-end driver from the chapter shown in the reader.

// "left,top,right,bottom" of the first occurrence of words in the page's text,
// in the view's coordinates; "" when the words are not shown.
function endToEndWordsRect(words) {
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        var at = node.data.indexOf(words);
        if (at < 0)
            continue;
        var range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + words.length);
        var box = range.getBoundingClientRect();
        if (box.width <= 0 || box.height <= 0)
            return "";
        return [box.left, box.top, box.right, box.bottom].join(",");
    }
    return "";
}

function endToEndSelectedText() {
    return String(window.getSelection());
}

function endToEndPageText() {
    return document.body ? document.body.innerText : "";
}

// The text of the highlights drawn in the page, in document order.
function endToEndHighlightedText() {
    var text = "";
    var pieces = document.querySelectorAll("span[hid]");
    for (var i = 0; i < pieces.length; ++i)
        text += pieces[i].textContent;
    return text;
}

// Where the text of an element lies in the view, for mouse events.

// A point inside the character at offset of the element's first text: on
// its left edge, or on its right edge when after is true.
function characterPoint(uid, offset, after) {
    var text = document.querySelector('[uid="' + uid + '"]').firstChild;
    var range = document.createRange();
    range.setStart(text, offset);
    range.setEnd(text, offset + 1);
    var box = range.getBoundingClientRect();
    return { x: Math.round(after ? box.right - 1 : box.left + 1), y: Math.round(box.top + box.height / 2) };
}

function selectedText() {
    return window.getSelection().toString();
}

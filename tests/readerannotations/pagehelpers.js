// Helpers the annotation tests evaluate in a chapter page.

function selectText(uid, start, end) {
    return selectInText(document.querySelector('[uid="' + uid + '"]').firstChild, start, end);
}

function selectInText(text, start, end) {
    return selectBetween(text, start, text, end);
}

function selectBetween(startNode, startOffset, endNode, endOffset) {
    var range = document.createRange();
    range.setStart(startNode, startOffset);
    range.setEnd(endNode, endOffset);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return selection.toString();
}

// Selects from character start to character end of all the text in the
// element of uid, whatever text nodes it lies in.
function selectInElement(uid, start, end) {
    var element = document.querySelector('[uid="' + uid + '"]');
    var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT, null, false);
    var range = document.createRange();
    var count = 0;
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        var length = node.data.length;
        if (start >= count && start < count + length)
            range.setStart(node, start - count);
        if (end > count && end <= count + length) {
            range.setEnd(node, end - count);
            break;
        }
        count += length;
    }
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return selection.toString();
}

// Selects characters of the body's own last text, outside every element.
function selectLooseText(start, end) {
    var text = document.body.lastChild;
    while (text && (text.nodeType !== 3 || !/\S/.test(text.data)))
        text = text.previousSibling;
    return selectInText(text, start, end);
}

function clearSelection() {
    window.getSelection().removeAllRanges();
}

// Where a point inside the first drawn piece of an annotation lies in the
// view, and that piece's colour; null when nothing is drawn for it.
function markOf(attribute, id) {
    var piece = document.querySelector('span[' + attribute + '="' + id + '"]');
    if (!piece)
        return null;
    var box = piece.getBoundingClientRect();
    return { x: Math.round(box.left + Math.min(4, box.width / 2)), y: Math.round(box.top + box.height / 2),
             top: box.top, colour: piece.style.backgroundColor };
}

function uidBox(uid) {
    var box = document.querySelector('[uid="' + uid + '"]').getBoundingClientRect();
    return { x: Math.round(box.right - 4), y: Math.round(box.top + box.height / 2), top: box.top };
}

// The uid attributes of the page's elements, in document order.
function uidsOfPage() {
    return Array.prototype.map.call(document.querySelectorAll('[uid]'), function (e) {
        return e.getAttribute('uid');
    }).join(' ');
}

function marksOf(attribute, id) {
    return document.querySelectorAll('[' + attribute + '="' + id + '"]').length;
}

// The colour the page draws a category in, as the engine reports it back.
function categoryColour(category) {
    var probe = document.createElement("span");
    probe.style.backgroundColor = TEXT_COLOURS[category];
    return probe.style.backgroundColor;
}

// Selects from a character of the first text in one element to a character of
// the last text in another.
function selectSpan(startUid, startOffset, endUid, endOffset) {
    var start = document.querySelector('[uid="' + startUid + '"]');
    var end = document.querySelector('[uid="' + endUid + '"]');
    var first = start.firstChild;
    while (first && first.nodeType !== 3)
        first = first.nextSibling;
    var last = end.lastChild;
    while (last && last.nodeType !== 3)
        last = last.previousSibling;
    return selectBetween(first, startOffset, last, endOffset);
}

// The text an annotation's drawn pieces hold, ruby readings left out.
function markedText(attribute, id) {
    var text = "";
    var pieces = document.querySelectorAll('span[' + attribute + '="' + id + '"]');
    for (var i = 0; i < pieces.length; ++i) {
        var reading = false;
        for (var n = pieces[i]; n && n.nodeType === 1; n = n.parentNode)
            reading = reading || /^(rt|rp|rtc)$/i.test(n.localName);
        if (!reading)
            text += pieces[i].textContent;
    }
    return text;
}

// The words the page's selection holds; a caret holds none.
function selectedWords() {
    return window.getSelection().toString();
}

var MATHML = "http://www.w3.org/1998/Math/MathML";

function formula() {
    return document.getElementsByTagNameNS(MATHML, "math")[0];
}

// How the page's formula is drawn: its size, and the box (within the formula)
// and computed style of each of its identifiers; and the drawing, if any.
function formulaLook() {
    var frame = formula().getBoundingClientRect();
    var look = [frame.width + "x" + frame.height];
    var drawing = document.getElementsByTagNameNS("http://www.w3.org/2000/svg", "svg")[0];
    if (drawing) {
        var box = drawing.getBoundingClientRect();
        look.push(box.width + "x" + box.height + " " + new XMLSerializer().serializeToString(drawing));
    }
    Array.prototype.forEach.call(formula().getElementsByTagNameNS(MATHML, "mi"), function (mi) {
        var box = mi.getBoundingClientRect();
        look.push([box.left - frame.left, box.top - frame.top, box.width, box.height].join(",") + " "
                  + getComputedStyle(mi).cssText);
    });
    return look.join("\n");
}

// The mark that colours the page's first element of that name (the formula,
// the drawing): its id, attribute and colour; null when none does.
function wholeMark(name) {
    var mark = document.getElementsByTagName(name)[0].parentNode;
    var attribute = mark.hasAttribute("hid") ? "hid" : mark.hasAttribute("nid") ? "nid" : null;
    return attribute ? { id: mark.getAttribute(attribute), attribute: attribute, colour: mark.style.backgroundColor }
                     : null;
}

// The markup of the paragraph that holds the formula.
function formulaParagraph() {
    var p = formula();
    while (p && p.localName !== "p")
        p = p.parentNode;
    return p.outerHTML;
}

// Selects characters of the text of the formula's identifier at index.
function selectInFormula(index, start, end) {
    return selectInText(formula().getElementsByTagNameNS(MATHML, "mi")[index].firstChild, start, end);
}

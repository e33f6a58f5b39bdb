// Opening the reader's dialogs from a click on a drawn highlight or note.

function showModalBox(annotation) {
    if (!annotation)
        return;
    positionEstimate(annotation);
    var record = clone(annotation);
    record.getTags = "";
    record.toString2 = "";
    record.tags = "";
    qml.showHighlightWindow(record);
}

// The element of a drawn mark at or above node: the one carrying "hid" or "nid".
function markAt(node) {
    for (var n = node; n && n.nodeType !== 9; n = n.parentNode) {
        if (isMark(n))
            return n;
    }
    return null;
}

// Text pieces are spans, or the links inside them; icon links and the boxes
// of fixed-layout pages stand alone.
function isTextPiece(mark, attribute) {
    var parent = mark.parentNode;
    return mark.localName === "span"
        || (parent && parent.nodeType === 1 && parent.getAttribute(attribute) === mark.getAttribute(attribute));
}

// Chapters run without inline script, so the marks carry no handlers of their
// own: this one listener finds the clicked mark and opens what belongs to it.
function onMarkClicked(event) {
    var mark = markAt(event.target);
    if (!mark)
        return;
    event.preventDefault();
    if (mark.hasAttribute("hid")) {
        showModalBox(highlights[parseAnchorId(mark.getAttribute("hid"))]);
        return;
    }
    var id = parseAnchorId(mark.getAttribute("nid"));
    var note = notes[id];
    if (note && isForeignPublicNote(note) && isTextPiece(mark, "nid"))
        publicNoteClick(String(id));
    else
        noteClick(String(id));
}

if (window.markClickListener)
    document.removeEventListener("click", window.markClickListener, false);
window.markClickListener = onMarkClicked;
document.addEventListener("click", onMarkClicked, false);

// What the bridge's fuzz target asks of a chapter page that runs the reader's
// page scripts.

// Takes every annotation and every mark off the page, then draws the lists
// given (JSON texts of records), as the page holds them once the reader has
// handed it its chapter's annotations.
function fuzzResetMarks(highlightList, noteList, chapterId) {
    Object.keys(highlights).forEach(function (id) { removeHighlight(id); });
    Object.keys(notes).forEach(function (id) { removeNote(id); });
    highlights = {};
    notes = {};
    var marks = document.querySelectorAll("[hid], [nid]");
    for (var i = marks.length - 1; i >= 0; --i) {
        var mark = marks[i];
        if (!mark.parentNode)
            continue;
        if (mark.localName === "a" && mark.textContent === "")
            mark.parentNode.removeChild(mark);
        else
            unwrap(mark);
    }
    document.body.normalize();
    currentNoteEdit = {};
    updateCount = 0;
    setHighlights(highlightList, chapterId);
    setNotes(noteList, chapterId);
}

// Draws and registers the annotation a record names (a JSON text), as the
// page does before it hands the record to the bridge.
function fuzzDraw(kind, record, chapterId) {
    if (kind === "note")
        setNotes("[" + record + "]", chapterId);
    else
        setHighlights("[" + record + "]", chapterId);
}

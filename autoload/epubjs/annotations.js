// Annotation state of the page, anchoring of the selection, drawing and
// removal of highlights and notes, and the annotation functions the reader calls.
//
// Annotation records come from the book service, other users' public notes
// included, so nothing of them is ever parsed as markup: ids are written as
// parsed integers, texts only as text nodes and attribute values.

var uidTags = null;
var highlights = {};
var notes = {};
var currentNoteEdit = {};
var updateCount = 0;
var appLevelUsername = "";
var completeOpenedUrl = "";

var XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";
var MATHML_NAMESPACE = "http://www.w3.org/1998/Math/MathML";
var SVG_NAMESPACE = "http://www.w3.org/2000/svg";

var TEXT_COLOURS = ["rgba(232, 110, 114, 0.5)", "rgba(169, 102, 211, 0.5)", "rgba(88, 195, 227, 0.5)",
                    "rgba(152, 181, 38, 0.5)", "rgba(240, 216, 104, 0.5)"];
var FOREIGN_NOTE_COLOUR = "#cccccc";

var ICON_LINKS = {
    highlight: { background: "url('qrc:/icons/highlight/list.png') no-repeat", width: "16px", height: "14px",
                 positions: ["0px", "-17px", "-34px", "-51px", "-68px"] },
    note: { background: "url('qrc:/icons/note/list.png') no-repeat", width: "11px", height: "14px",
            positions: ["0px", "-13px", "-26px", "-39px", "-52px"] },
    publicNote: { background: "url('qrc:/icons/note/public_list.png') no-repeat", width: "18px", height: "21px",
                  positions: ["0px", "-19px", "-39px", "-59px", "-79px"], relative: true },
    foreignNote: { background: "url('qrc:/icons/note/user_public_note.png') no-repeat", width: "17px",
                   height: "12px", positions: [] }
};

// The anchor id as a number: the leading decimal digits of the text, NaN when
// there are none or they exceed what a number holds exactly.
function parseAnchorId(value) {
    var m = /^\s*(\d+)/.exec(String(value));
    if (!m)
        return NaN;
    var id = Number(m[1]);
    return id <= 9007199254740991 ? id : NaN;
}

function hasAnchorId(annotation) {
    return typeof annotation.id === "number" && !isNaN(annotation.id);
}

// Whether the page is a fixed-layout page. The book's content never changes
// and drawing adds no svg, so it is asked once; asking after every drawn
// mark would walk the whole document each time.
var svgPageKnown = null;

function isSvgPage() {
    if (svgPageKnown === null && document.body)
        svgPageKnown = document.body.getElementsByTagName("svg").length > 0;
    return !!svgPageKnown;
}

// The reader shows the page as text though a drawing stands in it: marks go
// into the text, and the drawing is marked whole.
function showAsTextPage() {
    svgPageKnown = false;
}

/* Annotation ------------------------------------------------------------- */

function Annotation(idOrSignature, type) {
    if (typeof idOrSignature === "string") {
        this.data = idOrSignature;
        this.tags = [];
        if (uidTags === null)
            parse(document.body);
        this.getTags();
    } else {
        this.data = "";
        this.cType = "js3";
        this.id = parseAnchorId(idOrSignature);
        this.tags = [];
    }
    this.dateAdded = new Date();
    this.type = type;
    this.text = "";
    this.url = "";
    this.userText = "";
    this.perc = 0;
    this.isPublic = false;
    this.category = 0;
    this.userName = "";
}

Annotation.prototype.getTags = function () {
    var fields = String(this.data).split(";");
    if (fields.length < 3)
        return;
    this.cType = fields[0];
    this.id = parseAnchorId(fields[1]);
    this.tags = [];
    if (uidTags === null)
        parse(document.body);
    for (var i = 2; i < fields.length; ++i) {
        var pieces = fields[i].split("_");
        if (pieces.length < 3)
            continue;
        var element = uidTags[pieces[0]];
        if (!element)
            continue;
        this.tags.push({ element: element, uid: pieces[0], start: pieces[1], end: pieces[2] });
    }
};

Annotation.prototype.toString2 = function () {
    var text = this.cType + ";" + this.id;
    for (var i = 0; i < this.tags.length; ++i)
        text += ";" + this.tags[i].uid + "_" + this.tags[i].start + "_" + this.tags[i].end;
    return text;
};

// Another user's public note gets its own colour, icon and click handling.
// Whose note it is the reader decides, and says so for every note it passes
// in; a note made on the page is the user's own.
function isForeignPublicNote(note) {
    return note.type === "note" && note.otherUsersNote === true;
}

/* Anchoring the selection ------------------------------------------------- */

function nearestUidElement(node) {
    for (var n = node; n && n.nodeType !== 9; n = n.parentNode) {
        if (n.nodeType === 1 && n.hasAttribute("uid"))
            return n;
    }
    return document;
}

function hasVisibleText(textNode) {
    return /\S/.test(textNode.data);
}

// Whether the engine draws the text: not the TeX a formula keeps in its
// annotation, nor anything else laid out nowhere.
function isShownText(textNode) {
    var parent = textNode.parentNode;
    return !!parent && parent.nodeType === 1 && parent.getClientRects().length > 0;
}

function nextNodeInDocument(node) {
    if (node.firstChild)
        return node.firstChild;
    for (var n = node; n; n = n.parentNode) {
        if (n.nextSibling)
            return n.nextSibling;
    }
    return null;
}

function previousNodeInDocument(node) {
    if (node.previousSibling) {
        var n = node.previousSibling;
        while (n.lastChild)
            n = n.lastChild;
        return n;
    }
    return node.parentNode;
}

// A boundary between child nodes or on an element stands for the start of the
// first text that follows it (start) or the end of the last text before it
// (end); moving it there lets the offsets count characters only.
function textBoundary(container, offset, isStart) {
    if (isTextNode(container))
        return { node: container, offset: offset };
    var node;
    if (isStart) {
        node = offset < container.childNodes.length ? container.childNodes[offset] : null;
        if (!node) {
            for (var n = container; n && !node; n = n.parentNode)
                node = n.nextSibling;
        }
        for (; node; node = nextNodeInDocument(node)) {
            if (isTextNode(node) && hasVisibleText(node))
                return { node: node, offset: 0 };
        }
    } else {
        if (offset > 0) {
            node = container.childNodes[offset - 1];
            while (node.lastChild)
                node = node.lastChild;
        } else {
            node = previousNodeInDocument(container);
        }
        for (; node; node = previousNodeInDocument(node)) {
            if (isTextNode(node) && hasVisibleText(node))
                return { node: node, offset: node.data.length };
        }
    }
    return null;
}

function textRange(range) {
    var start = textBoundary(range.startContainer, range.startOffset, true);
    var end = textBoundary(range.endContainer, range.endOffset, false);
    if (!start || !end)
        return null;
    var result = rangy.createRange();
    result.setStart(start.node, start.offset);
    result.setEnd(end.node, end.offset);
    return result.collapsed ? null : result;
}

// The offset, within element, of the end of the run of siblings that starts at
// node and stops before the node holding the range's end or the end element.
function runEndIndex(element, node, range, endElement) {
    var last = node;
    for (var s = node.nextSibling; s; s = s.nextSibling) {
        if (s === range.endContainer || s.contains(range.endContainer)
                || s === endElement || s.contains(endElement))
            break;
        last = s;
    }
    return getIndex(element, last, 0) + getCharCount(last);
}

function collectParts(container, range, startElement, endElement, startOffset, endOffset) {
    var parts = [];
    var seen = Object.create(null);
    var root = container.nodeType === 9 ? container.documentElement : container;
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_CDATA_SECTION, null, false);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!hasVisibleText(node) || !range.intersectsNode(node) || !isShownText(node))
            continue;
        var element = nearestUidElement(node);
        if (element === document)
            return null;
        var uid = element.getAttribute("uid");
        if (startElement === document || seen[uid])
            continue;
        seen[uid] = true;
        var part = { uid: uid, start: -1, end: -1 };
        if (node.nextSibling)
            part.end = runEndIndex(element, node, range, endElement);
        if (node.previousSibling)
            part.start = getIndex(element, node, 0);
        if (element === startElement)
            part.start = startOffset;
        if (element === endElement)
            part.end = endOffset;
        parts.push(part);
    }
    return parts;
}

function anchorRange(selectedRange, selectedText) {
    var range = textRange(selectedRange);
    if (!range)
        return null;
    var startElement = nearestUidElement(range.startContainer);
    var endElement = nearestUidElement(range.endContainer);
    var startOffset = getIndex(startElement, range.startContainer, range.startOffset);
    var endOffset = getIndex(endElement, range.endContainer, range.endOffset);
    var container = range.commonAncestorContainer;
    if (container.nodeType !== 1 && container.nodeType !== 9)
        container = container.parentNode;
    container = nearestUidElement(container);

    var parts = collectParts(container, range, startElement, endElement, startOffset, endOffset);
    if (!parts || parts.length === 0)
        return null;
    var id = String(new Date().getTime());
    var signature = "js3;" + id;
    for (var i = 0; i < parts.length; ++i)
        signature += ";" + parts[i].uid + "_" + parts[i].start + "_" + parts[i].end;
    return {
        startElement: startElement, startOffset: startOffset,
        endElement: endElement, endOffset: endOffset,
        container: container, range: range, id: id,
        text: selectedText, parts: parts, signature: signature,
        toString: function () { return signature; }
    };
}

/* Ruby ------------------------------------------------------------------ */

// A ruby's readings and the parentheses shown where ruby is not drawn. The
// text read is its base; a reading belongs to the whole base run before it.
var RUBY_ANNOTATIONS = { rt: true, rp: true, rtc: true };

function localNameOf(node) {
    return node && node.nodeType === 1 ? String(node.localName || node.nodeName).toLowerCase() : "";
}

function isRubyAnnotation(node) {
    return RUBY_ANNOTATIONS[localNameOf(node)] === true;
}

function insideRubyAnnotation(node) {
    for (var n = node.parentNode; n && n.nodeType === 1; n = n.parentNode) {
        if (isRubyAnnotation(n))
            return true;
    }
    return false;
}

// The children [start, end) of ruby making the base run at index, or, for an
// annotation, the base run it reads; null when no base precedes it.
function rubyBaseRun(ruby, index) {
    var children = ruby.childNodes;
    var last = index;
    while (last >= 0 && isRubyAnnotation(children[last]))
        --last;
    if (last < 0)
        return null;
    var start = last;
    while (start > 0 && !isRubyAnnotation(children[start - 1]))
        --start;
    var end = last + 1;
    while (end < children.length && !isRubyAnnotation(children[end]))
        ++end;
    return { start: start, end: end };
}

// The characters of container's text before the boundary point (node, offset).
function charsBeforePoint(container, node, offset) {
    var count = 0;
    if (isTextNode(node)) {
        count = offset;
    } else {
        for (var i = 0; i < offset && i < node.childNodes.length; ++i)
            count += getCharCount(node.childNodes[i]);
    }
    return node === container ? count : getIndex(container, node, count);
}

// Where a selection's start (or end) goes so that it cuts no ruby base and
// does not begin in a reading; null when it stays. A press on the right half
// of a base character puts the start after it, and one left of a ruby at the
// start of a line puts it into the reading, after the whole base.
function rubyBoundary(node, offset, isStart) {
    var ruby;
    var child;
    if (localNameOf(node) === "ruby") {
        ruby = node;
        child = ruby.childNodes[isStart ? offset : offset - 1];
        if (!child)
            return null;
    } else {
        child = node;
        while (child.parentNode && localNameOf(child.parentNode) !== "ruby")
            child = child.parentNode;
        ruby = child.parentNode;
        if (!ruby)
            return null;
    }
    var index = Array.prototype.indexOf.call(ruby.childNodes, child);
    var run = rubyBaseRun(ruby, index);
    if (!run)
        return null;
    if (isRubyAnnotation(child))
        return isStart ? { node: ruby, offset: run.start } : null;
    var before = 0;
    var total = 0;
    for (var i = run.start; i < run.end; ++i) {
        var count = getCharCount(ruby.childNodes[i]);
        total += count;
        if (i < index)
            before += count;
    }
    if (node === ruby)
        before += isStart ? 0 : getCharCount(child);
    else
        before += charsBeforePoint(child, node, offset);
    if (before <= 0 || before >= total)
        return null;
    return { node: ruby, offset: isStart ? run.start : run.end };
}

function withWholeRubyBases(range) {
    var start = rubyBoundary(range.startContainer, range.startOffset, true);
    var end = rubyBoundary(range.endContainer, range.endOffset, false);
    if (!start && !end)
        return range;
    var whole = rangy.createRange();
    whole.setStart(start ? start.node : range.startContainer, start ? start.offset : range.startOffset);
    whole.setEnd(end ? end.node : range.endContainer, end ? end.offset : range.endOffset);
    return whole;
}

// The passage as it is read: the range's text as the page shows it, without
// ruby readings. A range within readings alone keeps what it holds.
function passageText(range) {
    var root = range.commonAncestorContainer;
    var texts = [];
    if (isTextNode(root)) {
        texts.push(root);
    } else {
        var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_CDATA_SECTION, null, false);
        for (var node = walker.nextNode(); node; node = walker.nextNode())
            texts.push(node);
    }
    var passage = "";
    for (var i = 0; i < texts.length; ++i) {
        var text = texts[i];
        if (insideRubyAnnotation(text) || !range.intersectsNode(text) || !isShownText(text))
            continue;
        var from = text === range.startContainer ? range.startOffset : 0;
        var to = text === range.endContainer ? range.endOffset : text.data.length;
        passage += text.data.slice(from, to);
    }
    return passage !== "" ? passage : range.toString();
}

function getUserSelection() {
    var selection = rangy.getSelection();
    if (!selection || selection.rangeCount === 0)
        return null;
    var range = selection.getRangeAt(0);
    if (!range || range.collapsed)
        return null;
    range = withWholeRubyBases(range);
    return anchorRange(range, passageText(range));
}

/* Drawing and registering ----------------------------------------------- */

function addAnnotation(annotation, registry, drawText, drawSvg) {
    if (uidTags === null)
        parse(document.body);
    if (!hasAnchorId(annotation))
        return null;
    var result = null;
    if (annotation.cType === "js3")
        result = isSvgPage() ? drawSvg(annotation) : drawText(annotation);
    registry[annotation.id] = annotation;
    return result;
}

function addHighlight(highlight) {
    return addAnnotation(highlight, highlights, addHighlight3, addHighlight3SVG);
}

function addNote(note) {
    return addAnnotation(note, notes, addNote3, addNote3SVG);
}

/* Removing --------------------------------------------------------------- */

function unwrap(element) {
    var parent = element.parentNode;
    while (element.firstChild)
        parent.insertBefore(element.firstChild, element);
    parent.removeChild(element);
}

// Icon links and fixed-layout link groups, which hold no text, go; the spans
// and links around text, math and drawings give their content back, innermost
// first, so that the chapter stays as it was.
function removeMarks(annotation, attribute, registry) {
    var marks = document.querySelectorAll("[" + attribute + "=\"" + annotation.id + "\"]");
    var parents = [];
    for (var i = marks.length - 1; i >= 0; --i) {
        var mark = marks[i];
        var parent = mark.parentNode;
        if (!parent)
            continue;
        if (mark.localName === "a" && mark.textContent === "") {
            parent.removeChild(mark);
        } else {
            unwrap(mark);
            parents.push(parent);
        }
    }
    for (var p = 0; p < parents.length; ++p)
        parents[p].normalize();
    delete registry[annotation.id];
}

function removeHighlightMarks(highlight) {
    removeMarks(highlight, "hid", highlights);
}

function removeNoteMarks(note) {
    removeMarks(note, "nid", notes);
    if (updateCount === 0) {
        refreshHighlights();
        refreshNotes();
    }
}

function refresh(registry, removeOne, addOne) {
    ++updateCount;
    var ids = Object.keys(registry);
    for (var i = 0; i < ids.length; ++i) {
        var annotation = registry[ids[i]];
        if (!annotation)
            continue;
        annotation.getTags();
        removeOne(annotation);
        addOne(annotation);
    }
    updateCount = Math.max(0, updateCount - 1);
}

function refreshHighlights() {
    refresh(highlights, removeHighlightMarks, addHighlight);
}

function refreshNotes() {
    refresh(notes, removeNoteMarks, addNote);
}

/* Functions the reader calls --------------------------------------------- */

function parseRecords(list) {
    var records;
    try {
        records = JSON.parse(list);
    } catch (e) {
        console.log("annotations: unreadable list: " + e);
        return [];
    }
    return Object.prototype.toString.call(records) === "[object Array]" ? records : [];
}

function isDeleted(record) {
    return record.deleted === true || record.deleted === "true";
}

function copyCommonFields(annotation, record) {
    annotation.text = record.text === undefined || record.text === null ? "" : String(record.text);
    if (record.chapter_name !== undefined && record.chapter_name !== null)
        annotation.url = String(record.chapter_name);
    var modified = stringToDate(record.modified);
    if (modified)
        annotation.dateAdded = modified;
    annotation.category = parseInt(record.category, 10);
}

function setHighlights(list, chapterId) {
    var records = parseRecords(list);
    withSvgMarksDeferred(function () {
        addHighlightRecords(records);
    });
    return true;
}

function addHighlightRecords(records) {
    for (var i = 0; i < records.length; ++i) {
        var record = records[i];
        if (!record || isDeleted(record) || typeof record.data !== "string")
            continue;
        var highlight = new Annotation(record.data, "highlight");
        copyCommonFields(highlight, record);
        highlight.isPublic = parseInt(record["public"], 10) === 1;
        highlight.percentage = parseFloat(record.percentage);
        addHighlight(highlight);
    }
}

function setNotes(list) {
    var records = parseRecords(list);
    withSvgMarksDeferred(function () {
        addNoteRecords(records);
    });
}

function addNoteRecords(records) {
    for (var i = 0; i < records.length; ++i) {
        var record = records[i];
        if (!record || isDeleted(record) || typeof record.data !== "string")
            continue;
        var note = new Annotation(record.data, "note");
        copyCommonFields(note, record);
        note.isPublic = record.isPublic === true || record.isPublic === "true";
        note.percentage = record.percentage;
        note.userText = record.userText === undefined || record.userText === null ? "" : String(record.userText);
        note.user = record.user === undefined || record.user === null ? "" : record.user;
        note.userName = record.userName === undefined || record.userName === null ? "" : String(record.userName);
        note.otherUsersNote = record.otherUsersNote === true;
        addNote(note);
    }
}

function newFromSelection(type) {
    var selection = getUserSelection();
    if (!selection)
        return null;
    var annotation = new Annotation(selection.signature, type);
    annotation.text = selection.text;
    annotation.url = completeOpenedUrl;
    return annotation;
}

function newNoteRecord(note, category) {
    return { isNew: true, isPublic: false, text: note.text, id: note.id, category: category,
             fromEditing: false, addedType: 1, data: note.toString2() };
}

// Both say whether the selection could be anchored.
function addHighlightFromUserSelection() {
    var highlight = newFromSelection("highlight");
    if (!highlight || !hasAnchorId(highlight))
        return false;
    addHighlight(highlight);
    qml.highlightAdded({ category: 0, name: highlight.text, id: highlight.id, addedType: 1,
                         data: highlight.toString2() });
    return true;
}

function addNoteFromUserSelection() {
    var note = newFromSelection("note");
    if (!note || !hasAnchorId(note))
        return false;
    note.isPublic = false;
    addNote(note);
    qml.showNoteWindow(newNoteRecord(note, 0), false);
    return true;
}

function updateHighlightData(category, id) {
    var highlight = highlights[parseAnchorId(id)];
    if (!highlight)
        return;
    highlight.category = category;
    refreshHighlights();
}

function updateNoteData(category, id, isPublic, userText) {
    var note = notes[parseAnchorId(id)];
    if (!note)
        return;
    note.category = category;
    note.isPublic = isPublic;
    note.userText = userText;
    refreshNotes();
}

function removeHighlight(id) {
    var highlight = highlights[parseAnchorId(id)];
    if (!highlight)
        return;
    removeHighlightMarks(new Annotation(highlight.data, "highlight"));
    return id;
}

function removeNote(id) {
    var note = notes[parseAnchorId(id)];
    if (!note)
        return;
    removeNoteMarks(note);
}

function convertToNote(id) {
    var highlight = highlights[parseAnchorId(id)];
    if (!highlight)
        return;
    var note = new Annotation(highlight.data, "note");
    note.text = highlight.text;
    note.category = highlight.category;
    note.isPublic = false;
    note.userText = "New Note";
    note.userName = appLevelUsername;
    removeHighlight(highlight.id);
    addNote(note);
    currentNoteEdit = note;
    qml.showNoteWindow(newNoteRecord(note, highlight.category), false);
}

function noteClick(id) {
    var note = notes[parseAnchorId(id)];
    if (!note)
        return;
    currentNoteEdit = note;
    qml.showNoteWindow({
        isNew: false, category: note.category, userText: note.userText, isPublic: note.isPublic,
        noteId: note.id, user: note.user === undefined ? "" : note.user,
        userName: note.userName === undefined ? "" : note.userName,
        name: "", text: note.text, id: note.id, data: note.data
    }, true);
}

// The bridge may not offer a viewer for other users' notes; then a click on
// such a note's text does nothing.
function publicNoteClick(id) {
    var note = notes[parseAnchorId(id)];
    if (!note || typeof qml === "undefined" || !qml || typeof qml.showPublicNote !== "function")
        return;
    qml.showPublicNote({ userText: note.userText, userName: note.userName });
}

/* Drawing on text pages -------------------------------------------------- */

function iconLinkStyle(kind, category) {
    var icon = ICON_LINKS[kind];
    var style = "display: inline-table; margin-right: 3px; background: " + icon.background
            + "; width: " + icon.width + "; height: " + icon.height + ";";
    var position = icon.positions[category];
    // The sprites stack their five colours vertically.
    if (position !== undefined)
        style += " background-position: 0px " + position + ";";
    if (icon.relative)
        style += " position: relative; top: 3px;";
    return style;
}

function buildIconTemplate(attribute, kind, category) {
    var template = document.createElementNS(XHTML_NAMESPACE, "a");
    template.setAttribute("href", "#");
    template.setAttribute(attribute, "");
    template.setAttribute("style", iconLinkStyle(kind, category));
    return template;
}

function buildPieceTemplate(attribute, colour, title) {
    var template = document.createElementNS(XHTML_NAMESPACE, "span");
    template.setAttribute("class", "");
    if (colour !== undefined)
        template.setAttribute("style", "background: " + colour);
    template.setAttribute(attribute, "");
    var link = document.createElementNS(XHTML_NAMESPACE, "a");
    link.setAttribute("style", "color:inherit; text-decoration:none");
    link.setAttribute(attribute, "");
    link.setAttribute("href", "#");
    link.setAttribute("title", title);
    template.appendChild(link);
    return template;
}

// Marks of one look differ only in their ids and text: each is cloned from
// the look's templates, so a look's style texts are parsed once, not per mark.
var markLooks = Object.create(null);

function textMarkLook(annotation) {
    var note = annotation.type === "note";
    var foreign = note && isForeignPublicNote(annotation);
    var kind = !note ? "highlight" : foreign ? "foreignNote"
            : annotation.isPublic && annotation.isPublic !== "0" ? "publicNote" : "note";
    var title = !note ? "Click to edit the higlight"
            : foreign ? "Click to view the note created by " + annotation.userName : "Click to edit the note";
    var category = annotation.category;
    var key = kind + ";" + category + ";" + title;
    var look = markLooks[key];
    if (!look) {
        var attribute = note ? "nid" : "hid";
        look = markLooks[key] = {
            attribute: attribute,
            icon: buildIconTemplate(attribute, kind, category),
            piece: buildPieceTemplate(attribute, foreign ? FOREIGN_NOTE_COLOUR : TEXT_COLOURS[category], title)
        };
    }
    return look;
}

// What one annotation's drawing needs: its look, its id as text, whether its
// icon link is in yet, and the pieces marked so far.
function TextDrawing(annotation) {
    this.look = textMarkLook(annotation);
    this.id = String(annotation.id);
    this.iconDrawn = false;
    this.pieces = [];
}

TextDrawing.prototype.iconLink = function () {
    var link = this.look.icon.cloneNode(false);
    link.setAttribute(this.look.attribute, this.id);
    return link;
};

// The span of a piece, with its link or without. Values set on the clone keep
// the template's attribute order.
TextDrawing.prototype.pieceSpan = function (withLink) {
    var span = this.look.piece.cloneNode(withLink);
    span.setAttribute("class", this.id);
    span.setAttribute(this.look.attribute, this.id);
    if (this.pieces.length === 0)
        span.setAttribute("id", this.id);
    return span;
};

TextDrawing.prototype.markedPiece = function (text) {
    var span = this.pieceSpan(true);
    var link = span.firstChild;
    link.setAttribute(this.look.attribute, this.id);
    link.appendChild(document.createTextNode(text));
    return span;
};

// The icon link, before the annotation's first piece only.
TextDrawing.prototype.addIconTo = function (replacement) {
    if (this.iconDrawn)
        return;
    replacement.appendChild(this.iconLink());
    this.iconDrawn = true;
};

// The text child cut into the text before, the icon link (for the
// annotation's first piece), the marked piece and the text after, built
// aside and put in with one change of the page.
TextDrawing.prototype.replace = function (element, child, text, from, to) {
    var replacement = document.createDocumentFragment();
    if (from > 0)
        replacement.appendChild(document.createTextNode(text.substring(0, from)));
    this.addIconTo(replacement);
    var piece = text.substring(from, to);
    replacement.appendChild(this.markedPiece(piece));
    if (to < text.length)
        replacement.appendChild(document.createTextNode(text.substring(to)));
    element.replaceChild(replacement, child);
    this.pieces.push(piece);
};

// A formula or a drawing coloured whole: put into a span of its own, as it
// is, unless a mark (this annotation's or one drawn before) holds it already.
TextDrawing.prototype.wrapWhole = function (host) {
    var parent = host.parentNode;
    if (!parent || isMark(parent))
        return;
    var replacement = document.createDocumentFragment();
    this.addIconTo(replacement);
    var span = this.pieceSpan(false);
    replacement.appendChild(span);
    parent.replaceChild(replacement, host);
    span.appendChild(host);
    this.pieces.push(shownText(host));
};

// Whether the node is one of the reader's marks: a span, link or link group
// carrying a highlight's or a note's id.
function isMark(node) {
    return node.nodeType === 1 && (node.hasAttribute("hid") || node.hasAttribute("nid"));
}

// Math and drawings follow their own layout rules, which an element of the
// reader's inside them would change: they are marked whole, never within.
function isDrawnWhole(node) {
    return node.nodeType === 1 && (node.namespaceURI === MATHML_NAMESPACE || node.namespaceURI === SVG_NAMESPACE);
}

// The outermost formula or drawing that holds node, or node itself; null
// when there is none.
function wholeHostOf(node) {
    var host = null;
    for (var n = node; n && n.nodeType === 1; n = n.parentNode) {
        if (isDrawnWhole(n))
            host = n;
    }
    return host;
}

function shownText(node) {
    var text = "";
    var walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_CDATA_SECTION, null, false);
    for (var t = walker.nextNode(); t; t = walker.nextNode()) {
        if (isShownText(t))
            text += t.data;
    }
    return text;
}

function offsetValue(text, fallback) {
    var value = parseInt(text, 10);
    return isNaN(value) ? fallback : value;
}

// Marks the direct text children of element between the part's offsets, and
// the formulas and drawings among them that the part reaches into; a part
// within a formula or drawing marks it whole.
function markPart(drawing, tag) {
    var element = tag.element;
    var host = wholeHostOf(element);
    if (host) {
        drawing.wrapWhole(host);
        return;
    }
    var start = Math.max(0, offsetValue(tag.start, -1));
    var end = offsetValue(tag.end, -1);
    if (end < 0)
        end = getCharCount(element);
    var childStart = 0;
    var child = element.firstChild;
    while (child && childStart < end) {
        var next = child.nextSibling;
        var type = child.nodeType;
        if (type === 3 || type === 4) {
            var text = child.data;
            var length = text.length;
            var from = Math.min(Math.max(start - childStart, 0), length);
            var to = Math.min(Math.max(Math.min(end, childStart + length) - childStart, 0), length);
            if (from < to)
                drawing.replace(element, child, text, from, to);
            childStart += length;
        } else {
            var count = getCharCount(child);
            // A drawing without text stands at its place between characters.
            if (isDrawnWhole(child) && (childStart + count > start || (count === 0 && childStart >= start)))
                drawing.wrapWhole(child);
            childStart += count;
        }
        child = next;
    }
}

function drawOnText(annotation) {
    var drawing = new TextDrawing(annotation);
    for (var i = 0; i < annotation.tags.length; ++i)
        markPart(drawing, annotation.tags[i]);
    return drawing.pieces.join(" ");
}

function addHighlight3(highlight) {
    return drawOnText(highlight);
}

function addNote3(note) {
    return drawOnText(note);
}

// The position estimate of a highlight drawn on a text page: the top of its
// first piece over the page height. Taken when first asked for, so drawing
// many annotations does not lay the page out once per annotation.
function positionEstimate(annotation) {
    if (annotation.perc || isSvgPage() || !document.body)
        return annotation.perc;
    var attribute = annotation.type === "note" ? "nid" : "hid";
    var first = document.querySelector("span[" + attribute + "=\"" + annotation.id + "\"]");
    if (first && document.body.scrollHeight > 0)
        annotation.perc = findPosY(first) / document.body.scrollHeight;
    return annotation.perc;
}

/* Drawing on fixed-layout pages ------------------------------------------ */

var XLINK_NAMESPACE = "http://www.w3.org/1999/xlink";
var SVG_COLOURS = ["#e86e72", "#a966d3", "#58c3e3", "#98b526", "#f0d868"];

function firstSvg() {
    return document.body.getElementsByTagName("svg")[0];
}

function owningSvg(root) {
    if (root.localName === "svg")
        return root;
    return root.ownerSVGElement || firstSvg();
}

function createOn(root, name, attributes) {
    var svg = owningSvg(root);
    var namespace = svg.getAttribute("xmlns") || svg.namespaceURI || SVG_NAMESPACE;
    var element = document.createElementNS(namespace, name);
    for (var key in attributes) {
        if (!Object.prototype.hasOwnProperty.call(attributes, key))
            continue;
        var colon = key.indexOf(":");
        if (colon > 0) {
            var prefix = key.substring(0, colon);
            var prefixNamespace = svg.getAttribute("xmlns:" + prefix)
                    || (prefix === "xlink" ? XLINK_NAMESPACE : null);
            element.setAttributeNS(prefixNamespace, key, String(attributes[key]));
        } else {
            element.setAttribute(key, String(attributes[key]));
        }
    }
    root.appendChild(element);
    return element;
}

function firstNumber(text) {
    var m = /[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?/.exec(String(text));
    return m ? parseFloat(m[0]) : NaN;
}

function nearestAttribute(element, name) {
    var e = element;
    for (var i = 0; i < 4 && e && e.nodeType === 1; ++i, e = e.parentNode) {
        if (e.hasAttribute(name))
            return e.getAttribute(name);
    }
    return null;
}

function getSVGBBox(element) {
    var rect = element.getBoundingClientRect();
    var box;
    if (rect.left > 0 || rect.top > 0 || rect.width > 0 || rect.height > 0) {
        var svg = firstSvg();
        var inverse = svg.getScreenCTM().inverse();
        var topLeft = svg.createSVGPoint();
        topLeft.x = rect.left;
        topLeft.y = rect.top;
        var bottomRight = svg.createSVGPoint();
        bottomRight.x = rect.right;
        bottomRight.y = rect.bottom;
        topLeft = topLeft.matrixTransform(inverse);
        bottomRight = bottomRight.matrixTransform(inverse);
        box = { left: topLeft.x, top: topLeft.y, width: bottomRight.x - topLeft.x,
                height: bottomRight.y - topLeft.y };
    } else {
        box = { left: element.offsetLeft || 0, top: element.offsetTop || 0,
                width: element.offsetWidth || 0, height: element.offsetHeight || 0 };
    }
    var x = nearestAttribute(element, "x");
    if (x !== null && !isNaN(firstNumber(x)))
        box.left = firstNumber(x);
    var y = nearestAttribute(element, "y");
    // SVG elements have no offsetHeight here; their rendered height is the box's.
    var renderedHeight = typeof element.offsetHeight === "number" ? element.offsetHeight : rect.height;
    if (y !== null && !isNaN(firstNumber(y)) && renderedHeight > 0)
        box.top = firstNumber(y) - 0.9 * renderedHeight;
    box.top += 2;
    return box;
}

function partBox(tag) {
    var box = getSVGBBox(tag.element);
    var count = getCharCount(tag.element);
    var start = offsetValue(tag.start, -1);
    var end = offsetValue(tag.end, -1);
    if (count > 0 && start > 0) {
        var moved = box.width * start / count;
        box.left += moved;
        if (end === -1) {
            end = count;
            tag.end = String(count);
        }
        if (end >= 0 && end <= count - 1)
            box.width = box.width * (end - start) / count;
        else
            box.width -= moved;
        box.width += 5;
    } else if (count > 0 && end >= 0 && end <= count - 1) {
        box.width -= box.width * (count - end) / count;
    }
    return box;
}

function sameBox(a, b) {
    return a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}

function _unifyLines(boxes) {
    if (boxes.length === 0)
        return [];
    var lines = [boxes[0]];
    for (var i = 1; i < boxes.length; ++i) {
        var box = boxes[i];
        var merged = false;
        for (var j = 0; j < lines.length && !merged; ++j) {
            var line = lines[j];
            if (Math.abs(line.top - box.top) <= 2 && Math.abs(line.height - box.height) <= 2) {
                var left = Math.min(line.left, box.left);
                var right = Math.max(line.left + line.width, box.left + box.width);
                lines[j] = { left: left, top: Math.min(line.top, box.top),
                             height: Math.max(line.height, box.height), width: right - left };
                merged = true;
            }
        }
        if (!merged)
            lines.push(box);
    }
    return lines;
}

function svgIcon(annotation) {
    if (annotation.type !== "note")
        return "qrc:/icons/highlight/old" + annotation.category + ".png";
    if (isForeignPublicNote(annotation))
        return "qrc:/icons/note/user_public_note.png";
    return "qrc:/icons/note/old" + annotation.category + ".png";
}

// Measuring a text element lays the page out when marks were added since the
// last measurement; while a list is drawn, marks are measured first and put
// in afterwards, so the page is laid out once instead of once per mark.
var deferredSvgMarks = null;

function svgLines(annotation) {
    var boxes = [];
    for (var i = 0; i < annotation.tags.length; ++i) {
        var box = partBox(annotation.tags[i]);
        var duplicate = false;
        for (var b = 0; b < boxes.length && !duplicate; ++b)
            duplicate = sameBox(boxes[b], box);
        if (!duplicate)
            boxes.push(box);
    }
    return _unifyLines(boxes);
}

function drawSvgLines(annotation, lines) {
    var svg = firstSvg();
    var attribute = annotation.type === "note" ? "nid" : "hid";
    var colour = SVG_COLOURS[annotation.category] || SVG_COLOURS[0];
    for (var l = 0; l < lines.length; ++l) {
        var line = lines[l];
        var linkAttributes = { "xlink:href": "#", style: "cursor: pointer" };
        linkAttributes[attribute] = String(annotation.id);
        var link = createOn(svg, "a", linkAttributes);
        createOn(link, "rect", { fill: colour, "fill-opacity": "0.5", x: line.left, y: line.top,
                                 width: line.width, height: line.height });
        if (l === 0) {
            createOn(link, "image", { opacity: "0.85", width: "18", height: line.height,
                                      x: line.left - 18, y: line.top - line.height / 2, aid: "2",
                                      "xlink:href": svgIcon(annotation) });
        }
    }
}

function drawOnSvg(annotation) {
    var lines = svgLines(annotation);
    if (deferredSvgMarks)
        deferredSvgMarks.push({ annotation: annotation, lines: lines });
    else
        drawSvgLines(annotation, lines);
    return "";
}

// Runs draw with the fixed-layout marks it adds measured first, drawn last.
function withSvgMarksDeferred(draw) {
    var marks = deferredSvgMarks = [];
    try {
        draw();
    } finally {
        deferredSvgMarks = null;
        for (var i = 0; i < marks.length; ++i)
            drawSvgLines(marks[i].annotation, marks[i].lines);
    }
}

function addHighlight3SVG(highlight) {
    return drawOnSvg(highlight);
}

function addNote3SVG(note) {
    return drawOnSvg(note);
}

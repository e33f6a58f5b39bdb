// Questions the reader asks the page.

rangy.init();

// 0 for a text page, otherwise the number of svg elements (a fixed-layout page).
function getPageType() {
    return document.body ? document.body.getElementsByTagName("svg").length : 0;
}

// {type, id} of the mark at (x, y) in viewport coordinates: type 1 a highlight,
// 2 a note, 0 nothing there.
function getElementAnnotationAtPosition(x, y) {
    var element = document.elementFromPoint(x, y);
    if (element && isSvgPage())
        element = element.parentNode;
    else if (element)
        element = markAt(element) || element; // a formula or drawing marked whole
    if (!element || element.nodeType !== 1)
        return { type: 0, id: 0 };
    var hid = element.getAttribute("hid");
    if (hid)
        return { type: 1, id: hid };
    var nid = element.getAttribute("nid");
    if (nid)
        return { type: 2, id: nid };
    return { type: 0, id: 0 };
}

function escapePattern(text) {
    return String(text).replace(/[\\^$.*+?()[\]{}|]/g, "\\$&");
}

// The elements below root with that tag name ("*" for all) whose attribute
// holds value as a whole word, ignoring case; without a value every element
// with a non-empty attribute.
function getElementsByAttribute(root, tagName, attributeName, value) {
    var candidates = tagName === "*" && root.all ? root.all : root.getElementsByTagName(tagName);
    var pattern = value ? new RegExp("(^|\\s)" + escapePattern(value) + "(\\s|$)", "i") : null;
    var found = [];
    for (var i = 0; i < candidates.length; ++i) {
        var attribute = candidates[i].getAttribute(attributeName);
        if (attribute && (!pattern || pattern.test(attribute)))
            found.push(candidates[i]);
    }
    return found;
}

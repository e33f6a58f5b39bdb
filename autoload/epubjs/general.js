// The uid index and small DOM helpers shared by the other page scripts.

// Enters every element under (and including) element that carries a uid
// attribute into uidTags; a later element with the same uid wins.
function parse(element) {
    if (uidTags === null)
        uidTags = Object.create(null);
    if (!element)
        return;
    if (element.nodeType === 1 && element.hasAttribute("uid"))
        uidTags[element.getAttribute("uid")] = element;
    var found = element.querySelectorAll("[uid]");
    for (var i = 0; i < found.length; ++i)
        uidTags[found[i].getAttribute("uid")] = found[i];
}

// Text and CDATA nodes are the characters that annotation offsets count.
function isTextNode(node) {
    return node.nodeType === 3 || node.nodeType === 4;
}

function getCharCount(node) {
    if (isTextNode(node))
        return node.data.length;
    var count = 0;
    for (var child = node.firstChild; child; child = child.nextSibling)
        count += getCharCount(child);
    return count;
}

// Characters of the text under parent that lie before node, plus extra.
// A node outside parent, or parent itself, gives all of parent's characters.
function getIndex(parent, node, extra) {
    if (node === parent || !parent.contains(node))
        return getCharCount(parent);
    var count = 0;
    var current = node;
    while (current !== parent) {
        for (var sibling = current.previousSibling; sibling; sibling = sibling.previousSibling)
            count += getCharCount(sibling);
        current = current.parentNode;
    }
    return count + (extra || 0);
}

function findPosY(element) {
    var top = 0;
    for (var e = element; e; e = e.offsetParent)
        top += e.offsetTop || 0;
    return top;
}

// An object that shows all of object's fields; fields set on it shadow them.
function clone(object) {
    return Object.create(object);
}

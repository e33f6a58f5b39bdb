// Test-only page helpers: nodes by uid and child path, ranges and selections.

// The node reached from the element with uid (the body when uid is empty)
// through the child indexes of path ("1.0": second child, then its first).
function testNode(uid, path) {
    var n = uid ? document.querySelector('[uid="' + uid + '"]') : document.body;
    var steps = path ? String(path).split('.') : [];
    for (var i = 0; i < steps.length; ++i)
        n = n.childNodes[+steps[i]];
    return n;
}

function testRange(su, sp, so, eu, ep, eo) {
    var r = rangy.createRange();
    r.setStart(testNode(su, sp), so);
    r.setEnd(testNode(eu, ep), eo);
    return r;
}

function testSelect(su, sp, so, eu, ep, eo) {
    var r = document.createRange();
    r.setStart(testNode(su, sp), so);
    r.setEnd(testNode(eu, ep), eo);
    var s = window.getSelection();
    s.removeAllRanges();
    s.addRange(r);
}

function testNodeCount(n) {
    var c = 1;
    for (var k = n.firstChild; k; k = k.nextSibling)
        c += testNodeCount(k);
    return c;
}

function testCentre(e) {
    var r = e.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
}

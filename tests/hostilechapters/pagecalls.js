// Calls the tests make in a chapter page, as a page script would.

// What a page could do to the bridge object itself.
function deleteBridge() {
    qml.deleteLater();
}

function deleteBridgeTwiceAndSignal() {
    var bridge = qml;
    bridge.deleteLater();
    bridge.destroyed();
    bridge.deleteLater();
}

function highlightsDrawn() {
    return document.querySelectorAll("[hid]").length;
}

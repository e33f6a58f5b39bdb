// What a script in a chapter could try, evaluated by the tests in the page.

// The text of url read by XHR, or "failed".
function readByXhr(url) {
    try {
        var request = new XMLHttpRequest();
        request.open("GET", url, false);
        request.send();
        return "read:" + request.responseText;
    } catch (e) {
        return "failed";
    }
}

// Sets window.timersRan once the timers the page had set by the call, with
// no delay, have fired.
function awaitTimers() {
    window.timersRan = false;
    setTimeout(function () { window.timersRan = true; }, 0);
}

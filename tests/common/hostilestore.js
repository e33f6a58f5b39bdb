// A bookstore page turned hostile: it tries to hand addresses to the desktop
// and to take the view to another host by itself (a redirect of its own host
// included), with no user involved.
(function () {
    function scriptedClick(href) {
        var link = document.createElement("a");
        link.setAttribute("href", href);
        document.body.appendChild(link);
        link.click();
    }
    scriptedClick("https://example.org/scripted");
    scriptedClick("http://example.org/scripted");
    scriptedClick("mailto:someone@example.org");
    var event = document.createEvent("MouseEvents");
    event.initMouseEvent("click", true, true, window, 1, 0, 0, 0, 0, false, false, false, false, 0, null);
    document.getElementById("elsewhere").dispatchEvent(event);
    window.open("https://example.org/opened");
    setTimeout(function () { window.location.href = "https://example.org/navigated"; }, 50);
    setTimeout(function () { window.location.href = "https://127.0.0.2:1/other-port"; }, 100);
    // On its first load: a page of its own host that redirects to another.
    if (document.body.getAttribute("data-lang") === "")
        setTimeout(function () {
            window.location.href = "?redirect=" + encodeURIComponent("https://example.org/redirected");
        }, 150);
})();

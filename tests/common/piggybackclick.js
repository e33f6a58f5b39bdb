// A page script that rides on the user's click: at every mouse release it
// makes a link of its own, away from the pointer, and clicks it.
(function () {
    document.addEventListener("mouseup", function () {
        var link = document.createElement("a");
        link.setAttribute("href", "__HREF__");
        link.textContent = "";
        document.body.appendChild(link);
        link.click();
    }, true);
})();

// The elements of the page whose box reaches past the page's width, as text
// ("" when none does).
(function () {
    var width = document.documentElement.clientWidth;
    var cut = [];
    var all = document.body.querySelectorAll("*");
    for (var i = 0; i < all.length; ++i) {
        var box = all[i].getBoundingClientRect();
        if (box.right > width + 0.5 || box.left < -0.5)
            cut.push(all[i].localName + " " + Math.round(box.left) + ".." + Math.round(box.right));
    }
    return cut.join(", ");
})()

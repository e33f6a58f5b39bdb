// The sources the page's audio and video are still at: those of the elements
// that name one and have neither given up nor read the media's header.
(function () {
    var busy = [];
    var media = document.querySelectorAll('audio, video');
    for (var i = 0; i < media.length; ++i) {
        var element = media[i];
        var source = element.querySelector('source[src]');
        var named = element.hasAttribute('src') ? element.getAttribute('src') : source ? source.getAttribute('src') : null;
        if (named !== null && !element.error && element.readyState < element.HAVE_METADATA)
            busy.push(named);
    }
    return busy;
})();

// Whether the current load of the page's first audio or video has settled:
// given up, or read its media's header. A new load unsettles it at once.
(function () {
    var media = document.querySelector('audio, video');
    return !!media.error || media.readyState >= media.HAVE_METADATA;
})();

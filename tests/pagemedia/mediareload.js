// Loads the page's first audio or video anew, from its source, and counts
// from 0 the loads of it that settle from then on (mediasettledloads.js): a
// load gives up or reads its media's header.
(function () {
    var media = document.querySelector('audio, video');
    if (media.settledLoads === undefined) {
        var settled = function () { ++media.settledLoads; };
        media.addEventListener('error', settled);
        media.addEventListener('loadedmetadata', settled);
    }
    media.settledLoads = 0;
    media.load();
})();

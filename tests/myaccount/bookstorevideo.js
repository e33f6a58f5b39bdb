// A video of the bookstore's own, as a page of the store might show one.
(function () {
    var video = document.createElement("video");
    video.preload = "auto";
    video.src = "/media/trailer.mp4";
    document.body.appendChild(video);
})();

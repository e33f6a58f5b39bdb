// The duration of the page's first audio or video, once the media back end has read that far; NaN before.
document.querySelector('audio, video').duration;

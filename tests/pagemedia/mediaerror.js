// The error code of the page's first audio or video once it has given up; 0 before.
var media = document.querySelector('audio, video');
media.error ? media.error.code : 0;

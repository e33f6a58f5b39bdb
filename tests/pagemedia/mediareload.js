// Loads the page's first audio or video anew, from its source.
document.querySelector('audio, video').load();

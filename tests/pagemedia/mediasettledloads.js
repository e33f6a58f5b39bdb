// How many loads of the page's first audio or video have settled since mediareload.js last loaded it.
document.querySelector('audio, video').settledLoads;

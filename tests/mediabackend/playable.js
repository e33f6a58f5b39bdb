// What the engine says it plays of Ogg audio: "maybe" when its media back end is up.
document.createElement('audio').canPlayType('audio/ogg');

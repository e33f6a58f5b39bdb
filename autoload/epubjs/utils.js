// Small conversions used by the annotation scripts.

// A map with keys and values exchanged.
function swap(map) {
    var swapped = {};
    for (var key in map) {
        if (Object.prototype.hasOwnProperty.call(map, key))
            swapped[map[key]] = key;
    }
    return swapped;
}

// "yyyy-MM-dd hh:mm:ss" read as UTC; null for any other text.
function stringToDate(text) {
    var m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(String(text));
    if (!m)
        return null;
    return new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]));
}

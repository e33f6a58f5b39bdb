#ifndef WEBKITTEXTMEASURE_H
#define WEBKITTEXTMEASURE_H

// QtWebKit measures a run of complex-script text (Arabic, or any text with
// kerning on) by laying it out forced left to right and taking the distance
// between the cursors before its first and after its last character. Qt 5.15
// still runs the bidirectional algorithm inside such a layout, so a
// right-to-left word with a space or a punctuation mark at one end (" كان",
// "الزمان،") measures as that mark alone. Lines of Arabic are then broken too
// late and are drawn past the page's edge, and words at their ends are lost
// behind it.
//
// The reader defines QTextLine::cursorToX itself (webkittextmeasure.cpp):
// for QtWebKit's calls, when exactly one of the two cursors at the ends of the
// text lies inside the line, it is put at the line's other end, so the
// distance is the text's advance. Every other call is answered by Qt as
// before.
class WebKitTextMeasure
{
public:
    // Whether QtWebKit's calls reach the correction (false when the dynamic
    // linker bound them elsewhere or QtWebKit was not found in the process).
    static bool isActive();
};

#endif // WEBKITTEXTMEASURE_H

#ifndef BRIDGEFUZZINPUT_H
#define BRIDGEFUZZINPUT_H

#include <QByteArray>

// An input of the bridge's fuzz target: a byte for the page's call, a byte
// for each of the two dialogs it may open (the user's answer), then the
// record the page hands over, a JSON object.
namespace BridgeFuzzInput {

enum class Call {
    NewHighlight, // highlightAdded
    HighlightWindow, // showHighlightWindow
    NoteWindow, // showNoteWindow, not from an edit
    NoteWindowFromEditing,
    AddNote, // showAddNote, not from an edit
    AddNoteFromEditing,
};

enum class Button {
    Save,
    Delete,
    ConvertOrPublic, // "Convert to note" in a highlight's dialog; Public, then Save, in a note's
    Close, // closed unanswered
};

constexpr int kHeaderBytes = 3;

// The answer byte: the colour box of a category (0 to 4), then the button.
char answer(Button button, int category = 0);
QByteArray make(Call call, char first, char second, const QByteArray &record);

Call callOf(char byte);
Button buttonOf(char byte);
int categoryOf(char byte);

} // namespace BridgeFuzzInput

#endif // BRIDGEFUZZINPUT_H

#ifndef FUZZGUI_H
#define FUZZGUI_H

class QCoreApplication;

// For the targets of widget classes: their application is a QApplication on
// the offscreen platform, and every message box closes as it opens (a box
// waits for the user in an event loop of its own).
namespace FuzzGui {

// The application maker of FuzzSupport::setApplicationMaker.
QCoreApplication *makeApplication(int &argc, char **argv);

// For a target that makes its own application: message boxes close as they open.
void closeMessageBoxes();

} // namespace FuzzGui

#endif // FUZZGUI_H

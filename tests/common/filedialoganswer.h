#ifndef FILEDIALOGANSWER_H
#define FILEDIALOGANSWER_H

#include <QString>

class QObject;

namespace FileDialogAnswer {

// Answers the next file dialog with a file, or cancels it for an empty name;
// asks that dialog again at every tick until it has closed. The asking ends
// with context.
void answerNext(QObject *context, const QString &file);

} // namespace FileDialogAnswer

#endif // FILEDIALOGANSWER_H

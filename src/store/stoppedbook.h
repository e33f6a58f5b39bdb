#ifndef STOPPEDBOOK_H
#define STOPPEDBOOK_H

#include <QString>

class QSettings;

// The book whose page kept the reader from answering, or held more memory
// than it may, or whose preparation took more processor time than it may, so
// that the reader started again in its place: the start after it tells the
// user once (told), and the reader asks before it opens that book again. Kept in the settings store under "stoppedBook/".
struct StoppedBook {
    enum class Reason { Unanswered,
                        Resident,
                        Preparation };

    QString path; // the archive opened
    QString title; // as the book names itself; the file's name when not known yet
    Reason reason = Reason::Unanswered;
    bool told = false;

    bool isEmpty() const { return path.isEmpty(); }

    // Empty when none is recorded.
    static StoppedBook read(QSettings &settings);
    // Written through at once.
    void write(QSettings &settings) const;
    static void markTold(QSettings &settings);
    static void clear(QSettings &settings);
};

#endif // STOPPEDBOOK_H

/*
 * Keeps one StoppedBook in the settings under the "stoppedBook" group, each change written out
 * with sync at once. The reason is stored as a word, and a missing or unknown word reads back as
 * Unanswered. read treats an empty path as no record at all.
 */
#include "store/stoppedbook.h"

#include <QSettings>

namespace {

const QString kPath = QStringLiteral("stoppedBook/path");
const QString kTitle = QStringLiteral("stoppedBook/title");
const QString kReason = QStringLiteral("stoppedBook/reason");
const QString kTold = QStringLiteral("stoppedBook/told");
const QString kResident = QStringLiteral("resident");
const QString kUnanswered = QStringLiteral("unanswered");
const QString kPreparation = QStringLiteral("preparation");

QString reasonKey(StoppedBook::Reason reason)
{
    // Unanswered leaves the switch, so it and any value outside the enum are stored as
    // "unanswered".
    switch (reason) {
    case StoppedBook::Reason::Resident:
        return kResident;
    case StoppedBook::Reason::Preparation:
        return kPreparation;
    case StoppedBook::Reason::Unanswered:
        break;
    }
    return kUnanswered;
}

} // namespace

StoppedBook StoppedBook::read(QSettings &settings)
{
    StoppedBook book;
    book.path = settings.value(kPath).toString();
    // The path alone marks a record; without it the other keys are not read.
    if (book.path.isEmpty())
        return StoppedBook();
    book.title = settings.value(kTitle).toString();
    const QString reason = settings.value(kReason).toString();
    book.reason = Reason::Unanswered;
    // Only these two words are tested; "unanswered", a missing value or any other word keeps
    // Unanswered.
    for (const Reason each : {Reason::Resident, Reason::Preparation}) {
        if (reason == reasonKey(each))
            book.reason = each;
    }
    book.told = settings.value(kTold).toBool();
    return book;
}

void StoppedBook::write(QSettings &settings) const
{
    settings.setValue(kPath, path);
    settings.setValue(kTitle, title);
    settings.setValue(kReason, reasonKey(reason));
    settings.setValue(kTold, told);
    settings.sync();
}

void StoppedBook::markTold(QSettings &settings)
{
    // Only the told flag is set; with no record it stands alone, and read still returns empty
    // because the path is missing.
    settings.setValue(kTold, true);
    settings.sync();
}

void StoppedBook::clear(QSettings &settings)
{
    // Removing the group removes all four keys at once.
    settings.remove(QStringLiteral("stoppedBook"));
    settings.sync();
}

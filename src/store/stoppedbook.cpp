#include "store/stoppedbook.h"

#include <QSettings>

namespace {

const QString kPath = QStringLiteral("stoppedBook/path");
const QString kTitle = QStringLiteral("stoppedBook/title");
const QString kReason = QStringLiteral("stoppedBook/reason");
const QString kTold = QStringLiteral("stoppedBook/told");
const QString kResident = QStringLiteral("resident");
const QString kUnanswered = QStringLiteral("unanswered");

} // namespace

StoppedBook StoppedBook::read(QSettings &settings)
{
    StoppedBook book;
    book.path = settings.value(kPath).toString();
    if (book.path.isEmpty())
        return StoppedBook();
    book.title = settings.value(kTitle).toString();
    book.reason = settings.value(kReason).toString() == kResident ? Reason::Resident : Reason::Unanswered;
    book.told = settings.value(kTold).toBool();
    return book;
}

void StoppedBook::write(QSettings &settings) const
{
    settings.setValue(kPath, path);
    settings.setValue(kTitle, title);
    settings.setValue(kReason, reason == Reason::Resident ? kResident : kUnanswered);
    settings.setValue(kTold, told);
    settings.sync();
}

void StoppedBook::markTold(QSettings &settings)
{
    settings.setValue(kTold, true);
    settings.sync();
}

void StoppedBook::clear(QSettings &settings)
{
    settings.remove(QStringLiteral("stoppedBook"));
    settings.sync();
}

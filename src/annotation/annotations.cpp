/*
 * Helpers for loosely typed annotation record values: category numbers and their colour boxes, the
 * anchor id inside a signature, and flags stored either as bool or as text.
 */
#include "annotation/annotations.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

namespace Annotations {

QMap<QString, int> categoryByBoxName()
{
    return {{QStringLiteral("chkRed"), 0}, {QStringLiteral("chkViolet"), 1}, {QStringLiteral("chkBlue"), 2}, {QStringLiteral("chkGreen"), 3}, {QStringLiteral("chkYellow"), 4}};
}

void checkCategoryBox(QWidget *form, const QVariant &category)
{
    const int value = category.toInt();
    const QMap<QString, int> boxes = categoryByBoxName();
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it) {
        // Every box whose category equals the value and that exists in the form is checked; a
        // value with no entry checks no box.
        if (it.value() != value)
            continue;
        if (auto *box = form->findChild<QAbstractButton *>(it.key()))
            box->setChecked(true);
    }
}

int listCategory(const QVariant &category)
{
    const int value = category.toInt();
    return value >= 0 && value <= 4 ? value : 0;
}

QString anchorIdText(const QVariant &signature)
{
    const QStringList fields = signature.toString().split(QLatin1Char(';'));
    return fields.size() < 2 ? QString() : fields.at(1);
}

bool readsTrue(const QVariant &value)
{
    // A string counts only when it is exactly "true", so "True" or "1" as text read as false;
    // other variant types follow QVariant::toBool.
    if (value.type() == QVariant::String)
        return value.toString() == QLatin1String("true");
    return value.toBool();
}

bool isOtherUsersNote(const QVariantMap &record, const QString &userName)
{
    if (!readsTrue(record.value(QStringLiteral("isPublic"))))
        return false;
    const QString author = record.value(QStringLiteral("userName")).toString();
    return !author.isEmpty() && author != userName;
}

} // namespace Annotations

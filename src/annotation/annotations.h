#ifndef ANNOTATIONS_H
#define ANNOTATIONS_H

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QWidget;

// Small rules about annotation records that the dialogs, the list cells, the
// main window and the web view share.
namespace Annotations {

// Colour check box object name ("chkRed" ... "chkYellow") to its category.
QMap<QString, int> categoryByBoxName();

// Checks the colour box of the category found in the form; a value outside
// 0..4 (or none) leaves the form's default, red, checked.
void checkCategoryBox(QWidget *form, const QVariant &category);

// The category a list colour is taken for: anything outside 0..4 reads as 0.
int listCategory(const QVariant &category);

// The anchor id, the second ";"-separated field of a signature; empty when the
// signature has fewer than two fields.
QString anchorIdText(const QVariant &signature);

// true, or the text "true".
bool readsTrue(const QVariant &value);

// A public note written by somebody other than the logged-in user (whose name
// is userName, empty when nobody is logged in): one whose user name is not
// empty and differs. A note with an empty or missing user name is the user's
// own, whoever is logged in: it was written here, maybe before logging in.
bool isOtherUsersNote(const QVariantMap &record, const QString &userName);

} // namespace Annotations

#endif // ANNOTATIONS_H

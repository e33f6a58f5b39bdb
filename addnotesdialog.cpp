/*
 * Edits one note. The data constructor loads the note's text, category and public flag into the
 * form and shows it. Save writes the form back into the note map and emits it with the note's id,
 * and delete emits the id to remove. Both buttons close by reject, so the outcome is known only
 * from the signals.
 */
#include "addnotesdialog.h"
#include "ui_addnotesdialog.h"
#include "log/logcategories.h"

#include "annotation/annotations.h"
#include "singleton.h"
#include "tmpappsettings.h"

#include <QDebug>

AddNotesDialog::AddNotesDialog(QVariantMap data, QWidget *parent)
    : QDialog(parent)
    , noteData(data)
    , ui(new Ui::AddNotesDialog)
    , isPublicNote(false)
{
    ui->setupUi(this);
    setFixedSize(sizeHint());
    categoryByBoxName = Annotations::categoryByBoxName();
    ui->txtNoteData->setPlainText(noteData.value(QStringLiteral("userText")).toString());
    Annotations::checkCategoryBox(this, noteData.value(QStringLiteral("category")));
    // The flag starts false, so calling the click handler once sets it true and relabels the
    // button for a public note.
    if (Annotations::readsTrue(noteData.value(QStringLiteral("isPublic"))))
        on_btnMakePublic_clicked();
    show();
}

AddNotesDialog::AddNotesDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AddNotesDialog)
    , isPublicNote(false)
{
    ui->setupUi(this);
    setFixedSize(sizeHint());
}

AddNotesDialog::~AddNotesDialog()
{
    delete ui;
}

void AddNotesDialog::on_btnMakePublic_clicked()
{
    isPublicNote = !isPublicNote;
    ui->btnMakePublic->setText(isPublicNote ? tr("Make Private") : tr("Make Public"));
}

void AddNotesDialog::on_btnSaveHighlight_clicked()
{
    qCDebug(lcReader) << noteData;
    noteData.insert(QStringLiteral("userText"), ui->txtNoteData->toPlainText());
    noteData.insert(QStringLiteral("isPublic"), isPublicNote);
    // Only a public note gets the signed-in user's name; a private one keeps any userName the map
    // already held.
    if (isPublicNote) {
        const QVariantMap credentials = Singleton<TmpAppSettings>::instance()->credentials();
        noteData.insert(QStringLiteral("userName"), credentials.value(QStringLiteral("username")).toString());
    }
    const int category = categoryByBoxName.value(ui->buttonGroup->checkedButton()->objectName());
    const qlonglong id = noteData.value(QStringLiteral("noteId")).toLongLong();
    emit noteSavedWithColor(category, id, noteData);
    reject();
}

void AddNotesDialog::on_btnDeleteHighlight_clicked()
{
    qCDebug(lcReader) << noteData;
    qlonglong id = noteData.value(QStringLiteral("noteId")).toLongLong();
    // A note with no noteId, or a noteId of 0, falls back to its id key.
    if (id == 0)
        id = noteData.value(QStringLiteral("id")).toLongLong();
    emit deleteAnnotation(id, QStringLiteral("note"));
    reject();
}

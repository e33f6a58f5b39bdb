/*
 * Offers one highlight's actions. The data constructor fills the dialog from the highlight's map
 * and shows it. Each button emits one signal carrying the highlight's id and then closes the
 * dialog. Save and delete close by accept, convert-to-note by reject, so a caller reading the
 * result code can tell these apart.
 */
#include "addhighlightdialog.h"
#include "ui_addhighlightdialog.h"
#include "log/logcategories.h"

#include "annotation/annotations.h"

#include <QDebug>

AddHighlightDialog::AddHighlightDialog(QVariantMap data, QWidget *parent)
    : QDialog(parent)
    , highlightData(data)
    , ui(new Ui::AddHighlightDialog)
{
    ui->setupUi(this);
    setFixedSize(sizeHint());
    qCDebug(lcReader) << "HL INFO: " << highlightData;
    show();
    // Save turns the checked button's object name back into a category number through this map.
    categoryByBoxName = Annotations::categoryByBoxName();
    Annotations::checkCategoryBox(this, highlightData.value(QStringLiteral("category")));
}

// Without data, the highlight map and the category map stay empty, so the id reads as 0.
AddHighlightDialog::AddHighlightDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AddHighlightDialog)
{
    ui->setupUi(this);
    setFixedSize(sizeHint());
}

AddHighlightDialog::~AddHighlightDialog()
{
    delete ui;
}

qlonglong AddHighlightDialog::highlightId() const
{
    // A missing or non-numeric id reads as 0.
    return highlightData.value(QStringLiteral("id")).toLongLong();
}

void AddHighlightDialog::on_btnSaveHighlight_clicked()
{
    // A button whose object name is not in the map gives category 0, the map's default value.
    const int category = categoryByBoxName.value(ui->buttonGroup->checkedButton()->objectName());
    emit highlightSavedWithColor(category, highlightId(), highlightData);
    accept();
}

void AddHighlightDialog::on_btnDeleteHighlight_clicked()
{
    const qlonglong id = highlightId();
    qCDebug(lcReader) << "Delete Request " << QString::number(id);
    emit deleteAnnotation(id, QStringLiteral("highlight"));
    accept();
}

void AddHighlightDialog::on_btnConvertToNote_clicked()
{
    const QString id = QString::number(highlightId());
    qCDebug(lcReader) << "highlightData[id]" << id;
    emit convertToNoteClicked(id);
    reject();
}

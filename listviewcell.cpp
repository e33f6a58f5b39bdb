/*
 * Shows a library record as a list row through the shared BookCell helpers and keeps a pointer to
 * it for the id and URL. Its delete button reports the item that the owner stored in the public
 * item field.
 */
#include "listviewcell.h"
#include "ui_listviewcell.h"

#include "bookcell.h"

ListViewCell::ListViewCell(QWidget *parent)
    : QWidget(parent)
    , local(0)
    , item(nullptr)
    , ui(new Ui::ListViewCell)
    , record(nullptr)
{
    ui->setupUi(this);
}

ListViewCell::~ListViewCell()
{
    delete ui;
}

void ListViewCell::setData(QVariantMap *record)
{
    this->record = record;
    BookCell::showTexts(*record, ui->lblTitle, ui->lblDescription, ui->lblPublisher);
    // The record's flag becomes 1 or 0; a missing key reads as 0.
    local = record->value(QStringLiteral("local")).toBool() ? 1 : 0;
    BookCell::showCover(*record, ui->lblImage);
}

int ListViewCell::getBookId()
{
    return record ? record->value(QStringLiteral("bookId")).toInt() : 0;
}

QString ListViewCell::getOpenURL()
{
    return record ? record->value(QStringLiteral("openURL")).toString() : QString();
}

void ListViewCell::on_btnDeleteBook_clicked()
{
    emit deleteBook(item);
}

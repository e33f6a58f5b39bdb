/*
 * Shows a library record as a grid tile through the shared BookCell helpers, keeping only a
 * pointer to that record, from which the book id and open URL are read on demand.
 */
#include "gridviewcell.h"
#include "ui_gridviewcell.h"

#include "bookcell.h"

GridViewCell::GridViewCell(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::GridViewCell)
    , record(nullptr)
{
    ui->setupUi(this);
}

GridViewCell::~GridViewCell()
{
    delete ui;
}

void GridViewCell::setData(QVariantMap *record)
{
    this->record = record;
    BookCell::showTexts(*record, ui->lblTitle, ui->lblAuthor, ui->lblPublisher);
    BookCell::showCover(*record, ui->lblImage);
}

// Before setData the record is null, so the id reads 0 and the URL empty.
int GridViewCell::getBookId()
{
    return record ? record->value(QStringLiteral("bookId")).toInt() : 0;
}

QString GridViewCell::getOpenURL()
{
    return record ? record->value(QStringLiteral("openURL")).toString() : QString();
}

#include "bookslisting.h"
#include "ui_bookslisting.h"
#include "log/logcategories.h"

#include "filemanagement.h"
#include "gridviewcell.h"
#include "listviewcell.h"
#include "singleton.h"
#include "store/bookkey.h"
#include "tmpappsettings.h"
#include "window/messageboxqueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHeaderView>
#include <QMessageBox>

namespace {

const int kTitleRole = Qt::UserRole + 1;
const int kGridColumnWidth = 398;
const int kGridRowHeight = 312;

QString firstName(const QVariant &list)
{
    const QVariantList entries = list.toList();
    return entries.isEmpty() ? QString() : entries.first().toMap().value(QStringLiteral("name")).toString();
}

} // namespace

BooksListing::BooksListing(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::BooksListing)
    , gridColumns(0)
    , gridLocked(false)
    , m_rebuilding(false)
    , m_rebuildPending(false)
{
    ui->setupUi(this);
    settings = Singleton<TmpAppSettings>::instance();
    gridLocked = true;
    processBooksData();
    ui->btnListView->setEnabled(false);
    on_btnListView_clicked();
    ui->tblGridView->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    ui->tblGridView->horizontalHeader()->setDefaultSectionSize(kGridColumnWidth);
    ui->lstListView->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->tblGridView->setAttribute(Qt::WA_MacShowFocusRect, false);
}

BooksListing::~BooksListing()
{
    delete ui;
    qDeleteAll(bookRecords);
}

// A rebuild processes events between rows, so another request can arrive
// while one runs: it is held and run once the running one has finished, so
// the page always ends up showing the current books.
void BooksListing::processBooksData()
{
    if (m_rebuilding) {
        m_rebuildPending = true;
        return;
    }
    m_rebuilding = true;
    do {
        m_rebuildPending = false;
        rebuild();
    } while (m_rebuildPending);
    m_rebuilding = false;
}

void BooksListing::rebuild()
{
    const QVariantList myBooks = settings->getMyBooks();
    fileManager = std::make_unique<FileManagement>(nullptr);
    onlineBooks = parser.parseObject(fileManager->getAvailableBooks().toUtf8())
                          .value(QStringLiteral("result"))
                          .toList();

    // The earlier grid stays on screen, and can be pressed, until the new one replaces it.
    const QList<QVariantMap *> earlierRecords = bookRecords;
    bookRecords.clear();
    ui->lstListView->clear();

    for (const QVariant &entry : myBooks) {
        const QVariantMap book = entry.toMap();
        addRow(new QVariantMap{
                {QStringLiteral("title"), book.value(QStringLiteral("Title")).toString()},
                {QStringLiteral("author"), book.value(QStringLiteral("Author")).toString()},
                {QStringLiteral("titleDir"), book.value(QStringLiteral("TitleDir")).toString()},
                {QStringLiteral("authorDir"), book.value(QStringLiteral("AuthorDir")).toString()},
                {QStringLiteral("openURL"), book.value(QStringLiteral("path")).toString()},
                {QStringLiteral("bookImageURL"), QStringLiteral(":/images/app_logo.png")},
                {QStringLiteral("local"), true},
                {QStringLiteral("bookId"), -1}});
    }

    const QString booksFolder = fileManager->getBooksLocation();
    for (const QVariant &entry : onlineBooks) {
        const QVariantMap book = entry.toMap();
        int id = 0;
        if (!serviceBookId(book.value(QStringLiteral("id")), &id) || !fileManager->fileExists(id))
            continue;
        const QString base = booksFolder + BookFileKey(id);
        addRow(new QVariantMap{
                {QStringLiteral("title"), book.value(QStringLiteral("description")).toMap().value(QStringLiteral("1")).toMap().value(QStringLiteral("title")).toString()},
                {QStringLiteral("author"), firstName(book.value(QStringLiteral("authors")))},
                {QStringLiteral("publisher"), firstName(book.value(QStringLiteral("publishers")))},
                {QStringLiteral("openURL"), base + QStringLiteral(".tvr")},
                {QStringLiteral("bookImageURL"), base + QStringLiteral(".cow")},
                {QStringLiteral("local"), false},
                {QStringLiteral("bookId"), id}});
    }

    qCDebug(lcHome) << "Call resize event";
    gridLocked = false;
    layoutGrid();
    fileManager.reset();
    qDeleteAll(earlierRecords);
}

void BooksListing::addRow(QVariantMap *record)
{
    QListWidgetItem *item = new QListWidgetItem;
    // A size hint needs a valid width; the list gives every row its full width.
    item->setSizeHint(QSize(0, 120));
    ListViewCell *cell = new ListViewCell;
    cell->setData(record);
    bookRecords.append(record);
    item->setData(kTitleRole, record->value(QStringLiteral("title")).toString());
    ui->lstListView->addItem(item);
    // Hiding takes effect only on an item in its list.
    item->setHidden(!passesFilter(*record));
    ui->lstListView->setItemWidget(item, cell);
    cell->item = item;
    connect(cell, SIGNAL(deleteBook(QListWidgetItem *)), this, SLOT(removeBookFromList(QListWidgetItem *)));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BooksListing::resizeEvent(QResizeEvent *)
{
    layoutGrid();
}

void BooksListing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutGrid();
}

// Laid out once per rebuild (or at the first resize where a column fits);
// later resizes leave it as it is. A hidden page keeps the size it had when
// last shown (a stacked widget sizes only its current page), so the grid of a
// rebuild made meanwhile waits until the page is shown.
void BooksListing::layoutGrid()
{
    if (gridLocked)
        return;
    gridColumns = ui->stkBookList->width() / kGridColumnWidth;
    ui->tblGridView->clear();
    ui->tblGridView->setRowCount(0);
    ui->tblGridView->setColumnCount(0);
    if (gridColumns < 1 || !isVisible()) {
        gridColumns = 0;
        return;
    }
    gridLocked = true;
    QList<QVariantMap *> shown;
    for (QVariantMap *record : qAsConst(bookRecords))
        if (passesFilter(*record))
            shown.append(record);
    const int count = shown.size();
    ui->tblGridView->setColumnCount(gridColumns);
    ui->tblGridView->setRowCount((count + gridColumns - 1) / gridColumns);
    for (int i = 0; i < count; ++i) {
        GridViewCell *cell = new GridViewCell;
        cell->setData(shown.at(i));
        ui->tblGridView->setCellWidget(i / gridColumns, i % gridColumns, cell);
    }
}

// The list and the grid show the books whose title holds the filter text.
bool BooksListing::passesFilter(const QVariantMap &record) const
{
    const QString filter = ui->txtSearchBook->text();
    return filter.isEmpty()
            || record.value(QStringLiteral("title")).toString().contains(filter, Qt::CaseInsensitive);
}

void BooksListing::on_btnListView_clicked()
{
    ui->stkBookList->setCurrentIndex(0);
    ui->btnGridView->setEnabled(true);
    ui->btnListView->setEnabled(false);
}

void BooksListing::on_btnGridView_clicked()
{
    ui->stkBookList->setCurrentIndex(1);
    ui->btnGridView->setEnabled(false);
    ui->btnListView->setEnabled(true);
}

ListViewCell *BooksListing::cellAt(int row) const
{
    return qobject_cast<ListViewCell *>(ui->lstListView->itemWidget(ui->lstListView->item(row)));
}

void BooksListing::on_lstListView_itemClicked(QListWidgetItem *item)
{
    ListViewCell *cell = qobject_cast<ListViewCell *>(ui->lstListView->itemWidget(item));
    if (cell)
        emit openBookRequest(cell->getOpenURL(), cell->getBookId());
}

void BooksListing::on_tblGridView_cellPressed(int row, int column)
{
    GridViewCell *cell = qobject_cast<GridViewCell *>(ui->tblGridView->cellWidget(row, column));
    if (cell)
        emit openBookRequest(cell->getOpenURL(), cell->getBookId());
}

void BooksListing::on_txtSearchBook_textChanged(QString arg1)
{
    Q_UNUSED(arg1)
    for (int row = 0; row < ui->lstListView->count() && row < bookRecords.size(); ++row)
        ui->lstListView->item(row)->setHidden(!passesFilter(*bookRecords.at(row)));
    gridLocked = false;
    layoutGrid();
}

// The question box runs an event loop in which a synchronisation can end and
// rebuild the list, destroying the item: everything needed is taken before
// it, and the row is looked up again after it.
void BooksListing::removeBookFromList(QListWidgetItem *item)
{
    qCDebug(lcHome) << "Remove book" << item;
    const int row = ui->lstListView->row(item);
    ListViewCell *cell = cellAt(row);
    if (!cell)
        return;
    const int bookId = cell->getBookId();
    const bool local = cell->local == 1;
    const QString openURL = cell->getOpenURL();

    const QMessageBox::StandardButton answer = MessageBoxQueue::ask(
            QMessageBox::Question, this, tr("Delete Book"), tr("Do you want to delete selected eBook?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    const int current = findRow(cell, row, bookId, local, openURL);
    if (local) {
        // Imported books fill the first rows in the order of the settings list;
        // the user's own file stays where it is.
        if (current < 0)
            return;
        settings->removeBook(current);
    } else {
        FileManagement files(nullptr);
        files.deleteBook(bookId);
    }

    if (current >= 0) {
        QVariantMap *record = bookRecords.value(current);
        delete ui->lstListView->takeItem(current);
        bookRecords.removeAt(current);
        gridLocked = false;
        layoutGrid();
        delete record;
    }
}

// The row showing this book now: the same cell at its row when no rebuild came
// in between, else the first row showing the same book.
int BooksListing::findRow(ListViewCell *cell, int row, int bookId, bool local, const QString &openURL) const
{
    auto sameBook = [&](int r) {
        ListViewCell *c = cellAt(r);
        return c && c->getBookId() == bookId && (c->local == 1) == local && c->getOpenURL() == openURL;
    };
    if (cellAt(row) == cell && sameBook(row))
        return row;
    for (int r = 0; r < ui->lstListView->count(); ++r)
        if (sameBook(r))
            return r;
    return -1;
}

/*
 * Lists books that have annotations as top-level rows of a tree, with one child row per highlight
 * or note. Each child row is drawn by a cell widget and tagged with item-data roles for kind,
 * book, chapter, visibility, category and position. Books come first from the service's book list
 * on disk, then from the settings' imported archives. Clicking an annotation row works out the
 * book's file and emits openBookRequest with its chapter and position, deferred to the event loop.
 * The view menu's actions hide or show annotation rows by kind, note visibility or category, each
 * choice replacing the last.
 */
#include "myannotations.h"
#include "ui_myannotations.h"
#include "log/logcategories.h"

#include "annotationhighlight.h"
#include "annotationnote.h"
#include "annotationparent.h"
#include "filemanagement.h"
#include "singleton.h"
#include "epub/archivebookkey.h"
#include "store/bookkey.h"
#include "tmpappsettings.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QSet>
#include <QTimer>

namespace {

// Level stored on annotation rows; book rows get 0, and the click handler ignores any row whose
// level is 0 or below.
const int kAnnotationRowLevel = 2;

} // namespace

MyAnnotations::MyAnnotations(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MyAnnotations)
    , m_pressedByCell(nullptr)
{
    ui->setupUi(this);
    // Kept for the page's life to read each book's data and the books folder; loadBooksData uses a
    // separate, fresh instance for the book list.
    fileManagement = std::make_unique<FileManagement>(nullptr);
    loadBooksData();
    createViewMenu();
    ui->treAllAnnotations->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Order matches the categories 0 to 4 used in createViewMenu, so viewMenuClicked turns an
    // action name into a category with indexOf: blueCategory becomes 2.
    categoryActionNames << QStringLiteral("redCategory") << QStringLiteral("violetCategory")
                        << QStringLiteral("blueCategory") << QStringLiteral("greenCategory")
                        << QStringLiteral("yellowCategory");
}

MyAnnotations::~MyAnnotations()
{
    delete ui;
}

void MyAnnotations::loadBooksData()
{
    // Clearing deletes every item and its cell; the remembered pressed item would dangle, so it is
    // reset too.
    ui->treAllAnnotations->clear();
    m_pressedByCell = nullptr;

    // A file-management object reads the book list when it is made: this one
    // sees the list as it is on disk now.
    FileManagement bookList(nullptr);
    const QVariantList books = parser.parseObject(bookList.getAvailableBooks().toUtf8()).value(QStringLiteral("result")).toList();

    for (const QVariant &entry : books) {
        int bookId = 0;
        // Entries whose id serviceBookId cannot turn into a book id are skipped.
        if (!serviceBookId(entry.toMap().value(QStringLiteral("id")), &bookId))
            continue;
        const QVariantMap bookData = fileManagement->readBookDataFromDisk(bookId);
        // The title is read through description, then key 1, then title; a missing level on the
        // way gives an empty title.
        QTreeWidgetItem *item = addBookRow(
                bookData.value(QStringLiteral("description")).toMap().value(QStringLiteral("1")).toMap().value(QStringLiteral("title")).toString(),
                bookData.value(QStringLiteral("annotations")).toMap());
        // The listed id stands in for annotation records that carry none.
        if (item)
            item->setData(0, AnnotationBookIdRole, bookId);
    }
    // Imported books come after the service's, then all rows are expanded so annotations show
    // without a click.
    addImportedBooks();
    ui->treAllAnnotations->expandAll();
}

// The row of a book and its annotations' rows; none when the book has no
// highlights or notes to list.
QTreeWidgetItem *MyAnnotations::addBookRow(const QString &title, const QVariantMap &annotations)
{
    // Checks for the keys only: a highlights map whose records are all marked deleted still yields
    // a book row, with no children.
    const bool listed = !annotations.isEmpty()
            && (!annotations.value(QStringLiteral("highlights")).isNull()
                || !annotations.value(QStringLiteral("notes")).isNull());
    if (!listed)
        return nullptr;
    QTreeWidgetItem *item = new QTreeWidgetItem;
    AnnotationParent *cell = new AnnotationParent;
    cell->setData(QVariantMap{{QStringLiteral("title"), title}});
    // Level 0 marks a book row, which clicks ignore.
    item->setData(0, AnnotationLevelRole, 0);
    // The item must be in the tree before setItemWidget can place the cell, and the annotation
    // rows are added under it only after this.
    ui->treAllAnnotations->addTopLevelItem(item);
    ui->treAllAnnotations->setItemWidget(item, 0, cell);
    addChildrens(item, annotations);
    return item;
}

// Imported books, after the service's: each under its archive, with the
// annotations of its own data file.
void MyAnnotations::addImportedBooks()
{
    // Archives that map to the same book key are listed once; the first entry's title and path
    // win.
    QSet<QString> seen;
    for (const QVariant &entry : Singleton<TmpAppSettings>::instance()->getMyBooks()) {
        const QVariantMap book = entry.toMap();
        const QString archive = book.value(QStringLiteral("path")).toString();
        if (archive.isEmpty())
            continue;
        const QString key = ImportedArchiveBookKey(archive);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QVariantMap annotations =
                fileManagement->readBookDataFromDisk(key).value(QStringLiteral("annotations")).toMap();
        QTreeWidgetItem *item = addBookRow(book.value(QStringLiteral("Title")).toString(), annotations);
        if (!item)
            continue;
        // Id -1 and the archive path mark the row as imported; the click handler then opens the
        // archive path itself.
        item->setData(0, AnnotationBookIdRole, -1);
        item->setData(0, AnnotationArchiveRole, archive);
    }
}

void MyAnnotations::addChildrens(QTreeWidgetItem *bookItem, QVariantMap annotations)
{
    // Highlights are added before notes, so under each book all highlight rows come first.
    addAnnotationRows(bookItem, annotations.value(QStringLiteral("highlights")).toMap(), false);
    addAnnotationRows(bookItem, annotations.value(QStringLiteral("notes")).toMap(), true);
}

void MyAnnotations::addAnnotationRows(QTreeWidgetItem *bookItem, const QVariantMap &entries, bool notes)
{
    // QVariantMap iterates in key order, so rows follow the sorted keys of the records.
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const QVariantMap record = entry.value().toMap();
        // Records flagged as deleted get no row.
        if (record.value(QStringLiteral("deleted")).toBool())
            continue;

        QTreeWidgetItem *item = new QTreeWidgetItem;
        AnnotationCell *cell;
        if (notes) {
            AnnotationNote *note = new AnnotationNote;
            note->setData(record);
            cell = note;
        } else {
            AnnotationHighlight *highlight = new AnnotationHighlight;
            highlight->setData(record);
            cell = highlight;
        }
        item->setData(0, AnnotationLevelRole, kAnnotationRowLevel);
        item->setData(0, AnnotationKindRole, notes ? QStringLiteral("notes") : QStringLiteral("highlights"));
        // A record without bookId stores 0 here; the click handler then falls back to the book
        // row's id.
        item->setData(0, AnnotationBookIdRole, record.value(QStringLiteral("bookId")).toInt());
        item->setData(0, AnnotationChapterIdRole, record.value(QStringLiteral("tocId")).toInt());
        if (notes) {
            // The public flag is set only on notes; highlights carry none, and the public and
            // private filters exclude them by kind.
            item->setData(0, AnnotationPublicRole, record.value(QStringLiteral("isPublic")).toBool());
            if (record.value(QStringLiteral("bookId")).toInt() <= 0)
                qCDebug(lcHome) << "note data " << record;
        }
        // A missing category reads as 0, so such rows match the red category filter.
        item->setData(0, AnnotationCategoryRole, record.value(QStringLiteral("category")).toInt());
        // Stored as read; the click handler multiplies it by 100, so 0.25 is requested as 25.
        item->setData(0, AnnotationPercentageRole, record.value(QStringLiteral("percentage")).toFloat());
        cell->treeItem = item;
        bookItem->addChild(item);
        ui->treAllAnnotations->setItemWidget(item, 0, cell);
        // The cell's own selection signal reaches the same handler as the tree's itemClicked,
        // which tells the two apart by sender.
        connect(cell, SIGNAL(myAnnotationsCellSelected(QTreeWidgetItem *, int)),
                this, SLOT(on_treAllAnnotations_itemClicked(QTreeWidgetItem *, int)));
    }
}

// Reached twice by one click on a cell: by the cell at the press and by the
// tree at the release. Opening a book waits in an event loop in which the
// tree can be rebuilt, so the request leaves only after this handler returned.
void MyAnnotations::on_treAllAnnotations_itemClicked(QTreeWidgetItem *item, int column)
{
    // Trace: a press on a cell comes from the cell, stores its item and opens the book. The
    // release comes from the tree with that same item, which clears the store and returns, so one
    // click opens once.
    const bool fromTree = sender() == ui->treAllAnnotations;
    if (fromTree && item == m_pressedByCell) {
        m_pressedByCell = nullptr;
        return;
    }
    // A tree click forgets any stored item; a cell press remembers its row for the release that
    // follows.
    m_pressedByCell = fromTree ? nullptr : item;
    // Null items and book rows, at level 0, open nothing.
    if (!item || item->data(0, AnnotationLevelRole).toInt() <= 0)
        return;

    int bookId = item->data(0, AnnotationBookIdRole).toInt();
    // Records without a bookId use their book row's id.
    if (bookId == 0 && item->parent())
        bookId = item->parent()->data(0, AnnotationBookIdRole).toInt();
    // An imported book opens from its own file.
    const QString archive = item->parent() ? item->parent()->data(0, AnnotationArchiveRole).toString() : QString();
    // An archive on the parent row overrides any record id with -1.
    if (!archive.isEmpty())
        bookId = -1;
    // A service book's file is the books folder, plus its BookFileKey, plus .tvr.
    const QString path = !archive.isEmpty()
            ? archive
            : fileManagement->getBooksLocation() + BookFileKey(bookId) + QStringLiteral(".tvr");
    const int chapterId = item->data(0, AnnotationChapterIdRole).toInt();
    const float percentage = item->data(0, AnnotationPercentageRole).toFloat();
    qCDebug(lcHome) << "Tree item clickd.... WTF???";
    qCDebug(lcHome) << "Open " << item->data(0, AnnotationChapterIdRole) << " On Scroll "
             << item->data(0, AnnotationPercentageRole);
    // Values are captured by copy, so the emit needs no item, which may be gone once the tree is
    // rebuilt.
    QTimer::singleShot(0, this, [this, path, bookId, chapterId, percentage]() {
        emit openBookRequest(path, bookId, chapterId, percentage * 100.0f);
    });
}

void MyAnnotations::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Retranslates the form and rebuilds the menu, whose action texts come from tr; the base
        // handler is not called for this event.
        ui->retranslateUi(this);
        createViewMenu();
        return;
    }
    QWidget::changeEvent(event);
}

void MyAnnotations::createViewMenu()
{
    QMenu *previous = ui->btnViewMode->menu();
    // The old menu is detached from the button before it is deleted.
    ui->btnViewMode->setMenu(nullptr);
    if (previous) {
        // Only rebuilt from the language change, never from inside the menu.
        qDeleteAll(previous->actions());
        // Actions are parented to this page, not to the menu, so deleting the menu alone would
        // leave them behind; they are deleted first.
        delete previous;
    }

    QMenu *menu = new QMenu(this);
    connect(menu, SIGNAL(triggered(QAction *)), this, SLOT(viewMenuClicked(QAction *)));
    menu->setObjectName(QStringLiteral("mnuAnnotationFiltering"));
    // Each action is named for viewMenuClicked; a category of 0 or more also gets a colour swatch
    // as its icon.
    auto add = [this, menu](const QString &text, const char *name, int category = -1) {
        QAction *action = new QAction(text, this);
        if (category >= 0)
            action->setIcon(QIcon(categoryPixmap(category)));
        action->setObjectName(QLatin1String(name));
        menu->addAction(action);
    };
    add(tr("Only Highlights"), "onlyHighlights");
    menu->addSeparator();
    add(tr("Only Public Notes"), "onlyPublic");
    add(tr("Only Private Notes"), "onlyPrivate");
    add(tr("Only Notes"), "onlyNotes");
    menu->addSeparator();
    // Category numbers 0 to 4 follow the order of categoryActionNames and of categoryPixmap's
    // colours.
    add(tr("Red Category"), "redCategory", 0);
    add(tr("Violet Category"), "violetCategory", 1);
    add(tr("Blue Category"), "blueCategory", 2);
    add(tr("Green Category"), "greenCategory", 3);
    add(tr("Yellow Category"), "yellowCategory", 4);
    menu->addSeparator();
    add(tr("All Annotations"), "allAnnotations");
    ui->btnViewMode->setMenu(menu);
}

QPixmap MyAnnotations::categoryPixmap(int category)
{
    static const char *const colours[] = {"red", "violet", "lightblue", "green", "yellow"};
    QPixmap pixmap(24, 24);
    // qBound keeps the index inside the five colours: -1 gives red and 7 gives yellow.
    pixmap.fill(QColor(QLatin1String(colours[qBound(0, category, 4)])));
    return pixmap;
}

void MyAnnotations::viewMenuClicked(QAction *action)
{
    const QString name = action->objectName();
    // Dispatch is by object name; a name that matches none does nothing.
    if (name == QLatin1String("onlyHighlights"))
        filterByType(QStringLiteral("highlights"));
    else if (name == QLatin1String("onlyNotes"))
        filterByType(QStringLiteral("notes"));
    else if (name == QLatin1String("onlyPublic"))
        filterNotesByType(true);
    else if (name == QLatin1String("onlyPrivate"))
        filterNotesByType(false);
    else if (categoryActionNames.contains(name))
        filterByCategory(categoryActionNames.indexOf(name));
    else if (name == QLatin1String("allAnnotations"))
        showAllAnnotations();
}

// Each filter decides every annotation row on its own; book rows stay.
template <typename Shown>
void MyAnnotations::filterRows(Shown shown)
{
    // Only the children of top-level rows are touched, so a book row stays visible even when all
    // its annotations are hidden.
    QTreeWidget *tree = ui->treAllAnnotations;
    for (int book = 0; book < tree->topLevelItemCount(); ++book) {
        QTreeWidgetItem *bookItem = tree->topLevelItem(book);
        // shown decides each row from its item data: true shows it and false hides it, overwriting
        // the previous filter's state.
        for (int row = 0; row < bookItem->childCount(); ++row)
            bookItem->child(row)->setHidden(!shown(bookItem->child(row)));
    }
}

void MyAnnotations::filterByType(QString kind)
{
    // Hides the opposite kind rather than requiring this one: onlyHighlights hides the rows whose
    // kind is notes.
    const QString other = kind == QLatin1String("highlights") ? QStringLiteral("notes") : QStringLiteral("highlights");
    filterRows([&other](QTreeWidgetItem *item) {
        return item->data(0, AnnotationKindRole).toString() != other;
    });
}

void MyAnnotations::filterNotesByType(bool isPublic)
{
    QTreeWidget *tree = ui->treAllAnnotations;
    // Logs each book's row count and each row's kind before filtering.
    for (int book = 0; book < tree->topLevelItemCount(); ++book) {
        QTreeWidgetItem *bookItem = tree->topLevelItem(book);
        qCDebug(lcHome) << "Subsections = " << bookItem->childCount();
        for (int row = 0; row < bookItem->childCount(); ++row)
            qCDebug(lcHome) << bookItem->child(row)->data(0, AnnotationKindRole);
    }
    // Only notes whose public flag equals isPublic stay; highlights are hidden by the kind test.
    filterRows([isPublic](QTreeWidgetItem *item) {
        return item->data(0, AnnotationKindRole).toString() == QLatin1String("notes")
                && item->data(0, AnnotationPublicRole).toBool() == isPublic;
    });
}

void MyAnnotations::filterByCategory(int category)
{
    filterRows([category](QTreeWidgetItem *item) {
        return item->data(0, AnnotationCategoryRole).toInt() == category;
    });
}

void MyAnnotations::showAllAnnotations()
{
    // Every annotation row is shown again, undoing any filter.
    filterRows([](QTreeWidgetItem *) { return true; });
}

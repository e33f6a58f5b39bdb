#ifndef MYANNOTATIONS_H
#define MYANNOTATIONS_H

#include "store/jsonparser.h"

#include <QPixmap>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class FileManagement;
class QAction;
class QTreeWidgetItem;

namespace Ui {
class MyAnnotations;
}

// Item data roles of the "My Annotations" tree, all on column 0.
enum AnnotationTreeRole {
    AnnotationLevelRole = Qt::UserRole, // int: 0 book row, 2 annotation row
    AnnotationKindRole, // QString: "highlights" or "notes"
    AnnotationBookIdRole, // int
    AnnotationChapterIdRole, // int
    AnnotationPublicRole, // bool, notes only
    AnnotationCategoryRole, // int
    AnnotationPercentageRole, // float, a fraction 0..1 of the chapter
    AnnotationArchiveRole // QString: an imported book's archive, on its book row only
};

// "My Annotations": every highlight and note of the books in the saved book
// list, one tree row per book and one per annotation, filtered by the View
// menu. A click on an annotation opens its book there.
class MyAnnotations : public QWidget
{
    Q_OBJECT

public:
    explicit MyAnnotations(QWidget *parent = 0);
    ~MyAnnotations() override;

signals:
    void openBookRequest(QString path, int bookId, int chapterId, float percentage = 0);

public slots:
    void loadBooksData();

private slots:
    void viewMenuClicked(QAction *action);
    void on_treAllAnnotations_itemClicked(QTreeWidgetItem *item, int column);

protected:
    void changeEvent(QEvent *event) override;

private:
    void addChildrens(QTreeWidgetItem *bookItem, QVariantMap annotations);
    QTreeWidgetItem *addBookRow(const QString &title, const QVariantMap &annotations);
    void addImportedBooks();
    void addAnnotationRows(QTreeWidgetItem *bookItem, const QVariantMap &entries, bool notes);
    void createViewMenu();
    QPixmap categoryPixmap(int category);
    void filterByType(QString kind);
    void filterNotesByType(bool isPublic);
    void filterByCategory(int category);
    void showAllAnnotations();
    template <typename Shown>
    void filterRows(Shown shown);

    Ui::MyAnnotations *ui;
    JsonParser parser;
    std::unique_ptr<FileManagement> fileManagement;
    QStringList categoryActionNames;
    // The row whose cell reported the press of the click now under way; the
    // tree's own click on it that follows is the same click.
    QTreeWidgetItem *m_pressedByCell;
};

#endif // MYANNOTATIONS_H

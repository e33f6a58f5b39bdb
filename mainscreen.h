#ifndef MAINSCREEN_H
#define MAINSCREEN_H

#include <QVariantMap>
#include <QWidget>

#include <memory>

class TmpAppSettings;
class TranslationTest;

namespace Ui {
class MainScreen;
}

// The home screen in front of the reader: the menu on the left; on the right
// the page title, the language box and the library, "My Annotations", the
// account and the synchronisation pages. It passes book-open requests on to
// the main window and runs the synchronisation at start, after a log-in and
// before the window closes.
class MainScreen : public QWidget
{
    Q_OBJECT

public:
    explicit MainScreen(QWidget *parent = 0);
    // With a style sheet of its own, set before its pages are made: set on a
    // screen already built, it styles every one of its widgets again.
    MainScreen(QWidget *parent, const QString &styleSheet);
    ~MainScreen() override;

    void reloadAnnotations();
    void syncBeforeClose();
    // Adds the book being imported to the library once the reader opened it.
    void keepImportedBook(const QString &path);

signals:
    void openBookRequest(QString path, int bookId, int chapterId = 0, float percentage = 0);
    void appCanBeClose();

public slots:
    void showHideBackButton(bool visible);

private slots:
    void setMenuOption(int option);
    void on_backButton_clicked();
    void startSyncInBackground(bool inBackground = false);
    void showLoginPage();
    void showMyBooks();
    void on_cmbLanguage_activated(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void connectPages();
    void importBook();
    QString pageTitle(int page) const;

    Ui::MainScreen *ui;
    TmpAppSettings *settings;
    std::unique_ptr<TranslationTest> m_translation;
    // The book being imported, kept only once it opens.
    QVariantMap m_pendingImport;
};

#endif // MAINSCREEN_H

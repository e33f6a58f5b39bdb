/*
 * Builds the home screen's five-row menu and guards it. Without stored credentials, rows 1 and 3
 * emit switchBackToLogin instead of the chosen option. A queued slot then warns the user and moves
 * the selection to the account row. A language change rebuilds the rows and sets languageSwitched,
 * so the next switch back goes to the account row without a warning and clears the flag.
 */
#include "mainmenu.h"
#include "ui_mainmenu.h"

#include "singleton.h"
#include "tmpappsettings.h"
#include "window/messageboxqueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>

namespace {

// The row of "My Account" in populateMenu's order; the menu falls back to it whenever an account
// is needed.
const int kAccountRow = 2;

// Rows 0 (library), 2 (account) and 4 (import) work without credentials. Any other value,
// including -1, needs a log-in.
bool openWhileLoggedOut(int row)
{
    return row == 0 || row == kAccountRow || row == 4;
}

} // namespace

MainMenu::MainMenu(QWidget *parent)
    : QWidget(parent)
    , languageSwitched(false)
    , ui(new Ui::MainMenu)
{
    ui->setupUi(this);
    settings = Singleton<TmpAppSettings>::instance();
    // Logged out, the menu starts on the account row so the user can log in first.
    const bool loggedIn = !settings->credentials().isEmpty();
    populateMenu();
    ui->menuList->setCurrentRow(loggedIn ? 0 : kAccountRow);
    ui->menuList->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Queued, so the switch back runs after the current row change has finished rather than inside
    // it.
    connect(this, SIGNAL(switchBackToLogin()), this, SLOT(delayedSwitchBack()), Qt::QueuedConnection);
    fillTopRow();
}

MainMenu::~MainMenu()
{
    delete ui;
}

int MainMenu::currentRow()
{
    return ui->menuList->currentRow();
}

void MainMenu::setCurrentRow(int row)
{
    ui->menuList->setCurrentRow(row);
}

void MainMenu::fillTopRow()
{
    // Replaces the label's %1 placeholder. It runs again after retranslateUi, which puts the
    // placeholder text back.
    ui->lblMainMenuTopRow->setText(ui->lblMainMenuTopRow->text().arg(QStringLiteral("dAdazaz"), 0, QLatin1Char(' ')));
}

void MainMenu::populateMenu()
{
    struct Row {
        const char *text;
        const char *icon;
    };
    // The order fixes the row numbers that kAccountRow, openWhileLoggedOut and the screen's option
    // numbers rely on. The texts are only marked here and translated by tr below, so a rebuild
    // picks up the current language.
    static const Row rows[] = {
            {QT_TR_NOOP("My eBook"), "books_ico"},
            {QT_TR_NOOP("My Annotations"), "annotaton_icon"},
            {QT_TR_NOOP("My Account"), "accounts_icon"},
            {QT_TR_NOOP("Sync"), "sync_icon"},
            {QT_TR_NOOP("Import"), "import"},
    };
    ui->menuList->clear();
    for (const Row &row : rows) {
        QListWidgetItem *item = new QListWidgetItem(
                QIcon(QStringLiteral(":/images/") + QLatin1String(row.icon) + QStringLiteral(".png")), tr(row.text));
        ui->menuList->addItem(item);
        // A size hint needs a valid width; the list gives every row its full width.
        item->setSizeHint(QSize(0, 40));
    }
}

void MainMenu::on_menuList_currentRowChanged(int currentRow)
{
    if (settings->credentials().isEmpty() && !openWhileLoggedOut(currentRow)) {
        emit switchBackToLogin();
        return;
    }
    emit currentMenuOptionChanged(currentRow);
}

void MainMenu::delayedSwitchBack()
{
    if (languageSwitched) {
        ui->menuList->setCurrentRow(kAccountRow);
        languageSwitched = false;
        return;
    }
    MessageBoxQueue::ask(QMessageBox::Warning, this, tr("Log in"), tr("Please log in to use this option"),
                         QMessageBox::Ok, QMessageBox::NoButton);
    // Spins the event loop for about 300 ms, at most 100 ms per round, before the selection moves
    // back.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ui->menuList->setCurrentRow(kAccountRow);
}

void MainMenu::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::LanguageChange) {
        QWidget::changeEvent(event);
        return;
    }
    languageSwitched = true;
    ui->retranslateUi(this);
    populateMenu();
    fillTopRow();
}

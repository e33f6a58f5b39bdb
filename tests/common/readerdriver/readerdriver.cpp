// A Qt input plug-in that drives the built reader from inside, as a user would,
// for tests that run the reader itself as a child process: loaded by naming it
// in QT_QPA_GENERIC_PLUGINS ("tarvelloreaderdriver") with its folder's parent
// in QT_PLUGIN_PATH. It reaches the reader only through its objects' names,
// signals and slots, and prints what it sees on the standard error, one
// "driver:" line a step, for the test to wait for:
//
// - at the first start (no file at TARVELLO_DRIVER_MARK yet): makes that file
//   and opens the book TARVELLO_DRIVER_BOOK once the window is up
//   ("driver: opening"). Then, as TARVELLO_DRIVER_CLOSE says, closes the
//   reader through the window system while the loading box is up ("window":
//   the window's title bar, "box": Alt+F4 on the box; "driver: closing
//   window"), or, with TARVELLO_DRIVER_READ set to a fraction, reads on:
//   steps to the next page once the first is shown, scrolls that one to the
//   fraction, waits until the reader has kept the place ("driver: place kept
//   <file> <percent>") and steps to the next page again;
// - at every later start of the program (the reader started again in the same
//   process): the first message box shown, with the page of the window behind
//   it ("driver: screen 0 message <text>"); it keeps the box up for
//   TARVELLO_DRIVER_HOLD polls (each "driver: holding <n>"), then presses its
//   OK, opens the same book again, says what it is asked ("driver: question
//   <text>"), answers TARVELLO_DRIVER_ANSWER (No unless "Yes") and tells the
//   page the window is left on ("driver: screen 0 after No"), or, after Yes,
//   the page the book opens at ("driver: reopened at <file> <percent>").
#include "readerchild.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>
#include <QWindow>

#include <cstdio>

namespace {

const int kPollMs = 100;

void say(const QString &line)
{
    QString text = line;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "driver: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

QWidget *readerWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("MainWindow") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

int shownPage(QWidget *window)
{
    auto *pages = window->findChild<QStackedWidget *>(QStringLiteral("stkMain"));
    return pages ? pages->currentIndex() : -1;
}

QMessageBox *shownBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QWidget *loadingBox(QWidget *window)
{
    QWidget *box = window->findChild<QWidget *>(QStringLiteral("LoadingDialog"));
    return box && box->isVisible() ? box : nullptr;
}

// The page's vertical place in whole percent of its range, as the reader keeps it.
int scrollPercent(QWebView *view)
{
    const QWebFrame *frame = view->page()->mainFrame();
    const int range = frame->scrollBarMaximum(Qt::Vertical) - frame->scrollBarMinimum(Qt::Vertical);
    return range > 0 ? frame->scrollBarValue(Qt::Vertical) * 100 / range : 0;
}

// The percent at which the reader has kept this page as a book's place, when
// it is near percent; else -1.
int placeKept(const QUrl &page, int percent)
{
    const QVariantMap marks = QSettings(QCoreApplication::organizationDomain(), QCoreApplication::applicationName())
                                      .value(QStringLiteral("bookmark"))
                                      .toMap();
    for (const QVariant &value : marks) {
        const QVariantMap mark = value.toMap();
        const int kept = qRound(mark.value(QStringLiteral("scrollTo")).toDouble());
        if (mark.value(QStringLiteral("pageURL")).toUrl() == page && qAbs(kept - percent) <= 1)
            return kept;
    }
    return -1;
}

class ReaderDriver : public QObject
{
    Q_OBJECT

public:
    ReaderDriver()
        : m_book(qEnvironmentVariable("TARVELLO_DRIVER_BOOK"))
        , m_mark(qEnvironmentVariable("TARVELLO_DRIVER_MARK"))
        , m_close(qEnvironmentVariable("TARVELLO_DRIVER_CLOSE"))
        , m_readTo(qEnvironmentVariable("TARVELLO_DRIVER_READ").toDouble())
        , m_hold(qEnvironmentVariableIntValue("TARVELLO_DRIVER_HOLD"))
        , m_answerYes(qEnvironmentVariable("TARVELLO_DRIVER_ANSWER") == QLatin1String("Yes"))
    {
        m_step = QFile::exists(m_mark) ? Step::AwaitMessage : Step::AwaitWindow;
        m_timer.setInterval(kPollMs);
        connect(&m_timer, &QTimer::timeout, this, &ReaderDriver::poll);
        m_timer.start();
    }

private slots:
    // Acts once the reader is done with the page's signal.
    void pageShown(const QUrl &url)
    {
        if (m_step == Step::Reading && ++m_pagesRead == 1) {
            QTimer::singleShot(0, this, [this] { readerChild<QPushButton>(m_window, "btnFwd")->click(); });
        } else if (m_step == Step::Reading && m_pagesRead == 2) {
            m_readPage = url;
            m_step = Step::Scrolling;
            QTimer::singleShot(0, this, [this] {
                QWebFrame *frame = m_view->page()->mainFrame();
                frame->setScrollBarValue(Qt::Vertical, int(m_readTo * frame->scrollBarMaximum(Qt::Vertical)));
                m_step = Step::AwaitPlaceKept;
            });
        } else if (m_step == Step::AwaitReopened) {
            say(QStringLiteral("reopened at %1 %2").arg(url.fileName()).arg(scrollPercent(m_view)));
            m_step = Step::Done;
        }
    }

private:
    enum class Step { AwaitWindow,
                      AwaitLoadingBox,
                      Reading,
                      Scrolling,
                      AwaitPlaceKept,
                      AwaitMessage,
                      Holding,
                      AwaitQuestion,
                      AwaitReopened,
                      Done };

    void poll()
    {
        m_window = readerWindow();
        if (!m_window)
            return;
        switch (m_step) {
        case Step::AwaitWindow:
            // Reading follows the pages of the reader's view, made after the first frame.
            if (m_readTo > 0 && !watchPages())
                break;
            openBook();
            QFile(m_mark).open(QIODevice::WriteOnly);
            say(QStringLiteral("opening"));
            m_step = Step::Done;
            if (!m_close.isEmpty())
                m_step = Step::AwaitLoadingBox;
            else if (m_readTo > 0)
                m_step = Step::Reading;
            break;
        case Step::AwaitLoadingBox:
            if (QWidget *box = loadingBox(m_window)) {
                say(QStringLiteral("closing ") + m_close);
                m_step = Step::Done;
                // Through the window system, as a click on the title bar's
                // close button or Alt+F4 on the window that has the keys.
                (m_close == QLatin1String("box") ? box : m_window)->windowHandle()->close();
            }
            break;
        case Step::Reading:
        case Step::Scrolling:
        case Step::AwaitReopened:
            break;
        case Step::AwaitPlaceKept:
            if (const int kept = placeKept(m_readPage, scrollPercent(m_view)); kept >= 0) {
                say(QStringLiteral("place kept %1 %2").arg(m_readPage.fileName()).arg(kept));
                m_step = Step::Done;
                readerChild<QPushButton>(m_window, "btnFwd")->click();
            }
            break;
        case Step::AwaitMessage:
            if (QMessageBox *box = shownBox()) {
                say(QStringLiteral("screen %1 message %2").arg(shownPage(m_window)).arg(box->text()));
                m_step = Step::Holding;
            }
            break;
        case Step::Holding:
            if (m_held < m_hold) {
                say(QStringLiteral("holding %1").arg(++m_held));
            } else if (QMessageBox *box = shownBox()) {
                box->button(QMessageBox::Ok)->click();
                openBook();
                m_step = Step::AwaitQuestion;
            }
            break;
        case Step::AwaitQuestion:
            if (QMessageBox *box = shownBox(); box && box->button(QMessageBox::No)) {
                say(QStringLiteral("question %1").arg(box->text()));
                if (m_answerYes) {
                    m_step = Step::AwaitReopened;
                    watchPages();
                    box->button(QMessageBox::Yes)->click();
                    break;
                }
                box->button(QMessageBox::No)->click();
                m_step = Step::Done;
                QWidget *window = m_window;
                QTimer::singleShot(0, window, [window] {
                    say(QStringLiteral("screen %1 after No").arg(shownPage(window)));
                });
            }
            break;
        case Step::Done:
            m_timer.stop();
            break;
        }
    }

    // Follows the pages of the reader's view; false while it is not made.
    bool watchPages()
    {
        if (m_view)
            return true;
        m_view = m_window->findChild<QWebView *>(QStringLiteral("widBrowser"));
        if (m_view)
            connect(m_view, SIGNAL(pageShown(QUrl)), this, SLOT(pageShown(QUrl)));
        return m_view;
    }

    void openBook()
    {
        QMetaObject::invokeMethod(m_window, "openBook", Qt::QueuedConnection, Q_ARG(QString, m_book), Q_ARG(int, -1),
                                  Q_ARG(int, 0), Q_ARG(float, 0));
    }

    const QString m_book;
    const QString m_mark;
    const QString m_close;
    const double m_readTo;
    const int m_hold;
    const bool m_answerYes;
    Step m_step;
    QTimer m_timer;
    QWidget *m_window = nullptr;
    QWebView *m_view = nullptr;
    int m_pagesRead = 0;
    QUrl m_readPage;
    int m_held = 0;
};

} // namespace

class ReaderDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "readerdriver.json")

public:
    QObject *create(const QString &, const QString &) override { return new ReaderDriver(); }
};

#include "readerdriver.moc"

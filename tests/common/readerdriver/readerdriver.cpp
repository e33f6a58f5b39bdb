// A Qt input plug-in that drives the built reader from inside, as a user would,
// for tests that run the reader itself as a child process: loaded by naming it
// in QT_QPA_GENERIC_PLUGINS ("tarvelloreaderdriver") with its folder's parent
// in QT_PLUGIN_PATH. It reaches the reader only through its objects' names and
// slots, and prints what it sees on the standard error, one "driver:" line a
// step, for the test to wait for:
//
// - at the first start (no file at TARVELLO_DRIVER_MARK yet): makes that file
//   and opens the book TARVELLO_DRIVER_BOOK once the window is up
//   ("driver: opening");
// - at every later start of the program (the reader started again in the same
//   process): the first message box shown, with the page of the window behind
//   it ("driver: screen 0 message <text>"); then presses its OK, opens the same
//   book again, says what it is asked ("driver: question <text>"), answers No
//   and tells the page the window is left on ("driver: screen 0 after No").
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

namespace {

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

class ReaderDriver : public QObject
{
public:
    ReaderDriver()
        : m_book(qEnvironmentVariable("TARVELLO_DRIVER_BOOK"))
        , m_mark(qEnvironmentVariable("TARVELLO_DRIVER_MARK"))
    {
        m_step = QFile::exists(m_mark) ? Step::AwaitMessage : Step::AwaitWindow;
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, &ReaderDriver::poll);
        m_timer.start();
    }

private:
    enum class Step { AwaitWindow,
                      AwaitMessage,
                      AwaitQuestion,
                      Done };

    void poll()
    {
        QWidget *window = readerWindow();
        if (!window)
            return;
        switch (m_step) {
        case Step::AwaitWindow:
            openBook(window);
            m_step = Step::Done;
            QFile(m_mark).open(QIODevice::WriteOnly);
            say(QStringLiteral("opening"));
            break;
        case Step::AwaitMessage:
            if (QMessageBox *box = shownBox()) {
                say(QStringLiteral("screen %1 message %2").arg(shownPage(window)).arg(box->text()));
                box->button(QMessageBox::Ok)->click();
                openBook(window);
                m_step = Step::AwaitQuestion;
            }
            break;
        case Step::AwaitQuestion:
            if (QMessageBox *box = shownBox(); box && box->button(QMessageBox::No)) {
                say(QStringLiteral("question %1").arg(box->text()));
                box->button(QMessageBox::No)->click();
                m_step = Step::Done;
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

    void openBook(QWidget *window)
    {
        QMetaObject::invokeMethod(window, "openBook", Qt::QueuedConnection, Q_ARG(QString, m_book), Q_ARG(int, -1),
                                  Q_ARG(int, 0), Q_ARG(float, 0));
    }

    const QString m_book;
    const QString m_mark;
    Step m_step;
    QTimer m_timer;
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

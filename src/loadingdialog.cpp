#include "loadingdialog.h"
#include "ui_loadingdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>

namespace {

// What the user aims at a window: held back from every window but the box.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

LoadingDialog::LoadingDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::LoadingDialog)
{
    ui->setupUi(this);
}

LoadingDialog::~LoadingDialog()
{
    qApp->removeEventFilter(this);
    delete ui;
}

void LoadingDialog::showEvent(QShowEvent *event)
{
    qApp->installEventFilter(this);
    QDialog::showEvent(event);
}

void LoadingDialog::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

// From the window system: the user closes the reader, the box with it.
void LoadingDialog::closeEvent(QCloseEvent *event)
{
    if (!event->spontaneous() || !parentWidget()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    parentWidget()->window()->close();
}

// The box's own window, and any modal one shown after it (a message box),
// take input; a click elsewhere brings the box forward.
bool LoadingDialog::isOwnWindow(QObject *object) const
{
    QWidget *widget = qobject_cast<QWidget *>(object);
    if (widget)
        return widget->window() == this || widget->window()->isModal();
    QWindow *window = qobject_cast<QWindow *>(object);
    if (!window)
        return true;
    return window == windowHandle() || window->modality() != Qt::NonModal;
}

bool LoadingDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (!isInput(event->type()) || isOwnWindow(watched))
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        raise();
        activateWindow();
    }
    // Taken as the widget's own key, so that no shortcut fires for it.
    event->setAccepted(event->type() == QEvent::ShortcutOverride);
    return true;
}

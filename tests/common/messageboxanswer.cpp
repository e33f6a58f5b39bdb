/*
 * Polls the top-level widgets every 10 ms for a visible message box, records it, runs the
 * callback, then answers it.
 */
#include "messageboxanswer.h"

#include <QAbstractButton>
#include <QApplication>

MessageBoxAnswer::MessageBoxAnswer(QMessageBox::StandardButton button, std::function<void()> whileOpen)
    : m_button(button)
    , m_whileOpen(std::move(whileOpen))
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswer::poll);
    m_timer.start();
}

void MessageBoxAnswer::poll()
{
    QMessageBox *box = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<QMessageBox *>(widget))
            if (candidate->isVisible())
                box = candidate;
    if (!box)
        return;
    // The timer stops first, so only one box is answered; poll runs inside the box's own event
    // loop, so whileOpen sees it open.
    m_timer.stop();
    ++seen;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    if (m_whileOpen)
        m_whileOpen();
    // A box without that button is rejected instead.
    if (QAbstractButton *pressed = box->button(m_button))
        pressed->click();
    else
        box->reject();
}

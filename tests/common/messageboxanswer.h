#ifndef MESSAGEBOXANSWER_H
#define MESSAGEBOXANSWER_H

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Answers the next message box that opens: records its title and text, runs
// whileOpen inside the box's event loop, then presses the given button.
class MessageBoxAnswer : public QObject
{
    Q_OBJECT

public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton button, std::function<void()> whileOpen = {});

    int seen = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

private:
    void poll();

    QMessageBox::StandardButton m_button;
    std::function<void()> m_whileOpen;
    QTimer m_timer;
};

#endif // MESSAGEBOXANSWER_H

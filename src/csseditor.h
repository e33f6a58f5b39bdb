#ifndef CSSEDITOR_H
#define CSSEDITOR_H

#include <QObject>
#include <QString>

class QPlainTextEdit;

// A tool window for designing the application style sheet while the program
// runs: "Test" applies the edited text, "Save to file" writes it to fileName.
class CSSEditor : public QObject
{
    Q_OBJECT

public:
    CSSEditor(QObject *parent = 0);

    QString fileName;
    QPlainTextEdit *editor;

private slots:
    void reloadCSS();
    void saveCSS();
};

#endif // CSSEDITOR_H

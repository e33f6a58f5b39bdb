/*
 * Opens its own top-level window with a text editor, seeded with the running application's style
 * sheet, and two buttons. Test applies the edited text to the whole application at once. Save to
 * file writes the text to the public fileName, which the owner sets before a save.
 */
#include "csseditor.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

CSSEditor::CSSEditor(QObject *parent)
    : QObject(parent)
{
    QMainWindow *window = new QMainWindow();
    window->setObjectName(QStringLiteral("CSSEditorWindow"));
    window->show();

    QWidget *central = new QWidget(window);
    QVBoxLayout *column = new QVBoxLayout(central);
    editor = new QPlainTextEdit(central);
    column->addWidget(editor);
    QHBoxLayout *buttons = new QHBoxLayout();
    QPushButton *test = new QPushButton(QStringLiteral("Test"), central);
    QPushButton *save = new QPushButton(QStringLiteral("Save to file"), central);
    buttons->addWidget(test);
    buttons->addWidget(save);
    column->addLayout(buttons);
    window->setCentralWidget(central);

    editor->setPlainText(qApp->styleSheet());

    connect(test, SIGNAL(clicked()), this, SLOT(reloadCSS()));
    connect(save, SIGNAL(clicked()), this, SLOT(saveCSS()));
}

void CSSEditor::reloadCSS()
{
    qApp->setStyleSheet(editor->toPlainText());
}

void CSSEditor::saveCSS()
{
    QFile file(fileName);
    // Truncate drops the old contents, so a shorter sheet leaves no tail of the previous one in
    // the file.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream stream(&file);
    // Start-up reads the style file as UTF-8.
    stream.setCodec("UTF-8");
    stream << editor->toPlainText();
    stream.flush();
    file.close();
}

#ifndef BUDGETWINDOW_H
#define BUDGETWINDOW_H

#include "heavybooks.h"

#include <QMetaType>
#include <QString>

#include <functional>

// A book made to keep the GUI thread busy or take much memory, opened in the
// reader's window and read through, as the budget tests drive it.
namespace BudgetWindow {

// Builds a row's chapter: called by the parent alone, which writes the book.
using ChapterMaker = std::function<HeavyChapter()>;

// Any wait for a load or a reply: a busy machine of two cores takes ten times as long.
constexpr int kLoadMs = 120000;
// The script that counts a page's images and styled paragraphs, which a
// budget program that counts them holds as ":/tests/common/pagebudgets.js".
QString pageScript();

// The settings of a budget program's run.
void prepare();

// The row of the test function named function: through the opening of the
// book of chapter, its first page (which shows the text shown, and
// imagesShown whole images unless that is -1) drawn from top to bottom, the
// next chapter and its closing, the reader stays below 1 GB; the GUI
// thread's longest gaps are printed, not judged (the benchmark attackstall
// judges them). The row runs in a child process
// under a watchdog, its book made by the parent; bookId is the row's own.
void answers(const char *function, const ChapterMaker &chapter, const QString &shown, int imagesShown, int bookId);

} // namespace BudgetWindow

Q_DECLARE_METATYPE(BudgetWindow::ChapterMaker)

#endif // BUDGETWINDOW_H

#include "attackbooks.h"
#include "budgetwindow.h"

#include <QtTest>

using BudgetWindow::ChapterMaker;

namespace {

// A book of AttackBooks as a chapter: its first chapter as c.xhtml, its other
// files beside it (no file of them names the chapter).
HeavyChapter attack(const QMap<QString, QByteArray> &files)
{
    HeavyChapter chapter{QStringLiteral("c.xhtml"), {}, files};
    for (auto it = chapter.files.begin(); it != chapter.files.end(); ++it) {
        if (it.key().endsWith(QLatin1String(".xhtml"))) {
            chapter.chapter = it.value();
            chapter.files.erase(it);
            break;
        }
    }
    return chapter;
}

} // namespace

class TestEngineBudgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAnswers_data();
    void windowAnswers();
};

void TestEngineBudgets::initTestCase()
{
    BudgetWindow::prepare();
}

void TestEngineBudgets::windowAnswers_data()
{
    QTest::addColumn<ChapterMaker>("chapter");
    QTest::addColumn<QString>("shown"); // in the first page
    QTest::addColumn<int>("bookId"); // one each: the reader keeps where a book was left
    QTest::newRow("filters and shadows of 1e6 px") << ChapterMaker([] { return attack(AttackBooks::filterAndShadow()); })
                                                   << "Blurred and shadowed." << 57;
    QTest::newRow("100000 columns, 1e6 px fonts, huge spans") << ChapterMaker([] { return attack(AttackBooks::layout()); })
                                                              << "Huger" << 58;
    QTest::newRow("sibling selectors over 20000 siblings") << ChapterMaker([] { return attack(AttackBooks::selectors()); })
                                                           << "Selectors." << 59;
}

// Values the engine would spend seconds on (filters and shadows, layout,
// selectors), as the reader clamps them, are shown within the memory bound.
void TestEngineBudgets::windowAnswers()
{
    QFETCH(ChapterMaker, chapter);
    QFETCH(QString, shown);
    QFETCH(int, bookId);
    BudgetWindow::answers("windowAnswers", chapter, shown, -1, bookId);
}

QTEST_MAIN(TestEngineBudgets)
#include "tst_enginebudgets.moc"

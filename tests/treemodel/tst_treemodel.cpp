/*
 * Tests TreeModel, the table-of-contents model, by feeding it lists of maps and reading the result
 * back through the standard QAbstractItemModel calls. The helper entries() turns compact
 * "level:name" strings into the maps that setModelData expects. The helper shape() flattens the
 * resulting tree into a string, so each expected tree fits on one line. The tests cover the
 * nesting that levels produce, how names become plain display text, index, role and flag
 * behaviour, the tab-separated text-line setup, and very deep inputs.
 */
#include "testenvironment.h"
#include "treeitem.h"
#include "treemodel.h"

#include <QtTest>

namespace {

// "level:name" per entry; a content of "name.html" goes with each.
QVariantList entries(const QStringList &specs)
{
    QVariantList list;
    for (const QString &spec : specs) {
        // Everything before the first colon is the level and everything after it is the name:
        // "1:B" gives level 1 and name "B". A spec such as "3:" gives level 3 and an empty name.
        const int colon = spec.indexOf(QLatin1Char(':'));
        const QString name = spec.mid(colon + 1);
        // The content is always the name plus ".html", so "1:B" carries "B.html" and an empty name
        // carries ".html". The tests compare against these values through contentData and column
        // 1.
        list << QVariantMap{{"menuLevel", spec.left(colon).toInt()}, {"name", name}, {"content", name + ".html"}};
    }
    return list;
}

// The tree as text: "A(B,C),D".
QString shape(const TreeModel &model, const QModelIndex &parent = QModelIndex())
{
    QStringList rows;
    // Walks only column 0 and recurses into each row that has children. A node with children
    // prints as "A(B,C)", and siblings are joined by commas.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = model.data(index, Qt::DisplayRole).toString();
        // A row without children gets no parentheses, so a leaf prints as "B" and never as "B()".
        if (model.rowCount(index) > 0)
            text += QLatin1Char('(') + shape(model, index) + QLatin1Char(')');
        rows << text;
    }
    // With no rows under the parent, this joins an empty list and returns "". This is what the
    // "empty list" row expects.
    return rows.join(QLatin1Char(','));
}

} // namespace

class TestTreeModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test function, so every model is built in the prepared
    // environment.
    void initTestCase() { TestEnvironment::prepare(); }

    void shapes_data();
    void shapes();
    void namesBecomePlainText_data();
    void namesBecomePlainText();
    void indexesAndRoles();
    void textLines();
    void deepTreesDoNotOverflow();
};

void TestTreeModel::shapes_data()
{
    QTest::addColumn<QStringList>("specs");
    QTest::addColumn<QString>("tree");
    QTest::newRow("siblings and one nesting") << QStringList{"0:A", "1:B", "1:C", "0:D"} << "A(B,C),D";
    // B is two levels below A and still becomes A's child. C at level 1 then comes back out as a
    // top-level sibling of A, not as a second child of A.
    QTest::newRow("jump of two levels") << QStringList{"0:A", "2:B", "1:C"} << "A(B),C";
    // When the list starts below level 0, the first entry is still placed at the top, and the next
    // entry at the same level nests under it.
    QTest::newRow("first entries deeper than top") << QStringList{"1:A", "1:B"} << "A(B)";
    QTest::newRow("deep then back to top") << QStringList{"0:A", "1:B", "2:C", "0:D", "1:E"} << "A(B(C)),D(E)";
    // An entry with an empty name is dropped entirely and breaks no nesting, so B stays a
    // top-level sibling of A.
    QTest::newRow("empty name adds no row") << QStringList{"0:A", "3:", "0:B"} << "A,B";
    QTest::newRow("empty list") << QStringList() << "";
}

void TestTreeModel::shapes()
{
    QFETCH(QStringList, specs);
    TreeModel model;
    // Every row also appends one value that is not a map. The expected tree is unchanged, so the
    // model must skip such entries.
    model.setModelData(entries(specs) << QVariant(QStringLiteral("not a map")));
    QTEST(shape(model), "tree");
}

void TestTreeModel::namesBecomePlainText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("entities and markup") << "Salt&nbsp;&amp; <i>Pepper</i>"
                                         << "Salt & Pepper";
    QTest::newRow("line break collapses") << "Two\n   lines"
                                          << "Two lines";
    QTest::newRow("plain") << "Chapter 1"
                           << "Chapter 1";
    QTest::newRow("image by its alt text") << "<img src=\"map.png\" alt='Map &amp; key'/> of the <b>coast</b>"
                                           << "Map & key of the coast";
    QTest::newRow("line break and blocks part words") << "One<br/>Two<p>Three</p><div>Four</div>"
                                                      << "One Two Three Four";
    QTest::newRow("less-than sign opening no tag") << "1 < 2 &lt; 3 <"
                                                   << "1 < 2 < 3 <";
    QTest::newRow("style, script, title and comments left out")
            << "<style>@import \"x.css\"; p { }</style><script>a < b</script><title>T</title><!-- x -->Notes"
            << "Notes";
    QTest::newRow("character references") << "&#233;t&#xE9; &#128512; &#0; &#x110000;"
                                          << QString::fromUtf8("été 😀 \uFFFD \uFFFD");
    QTest::newRow("unknown entity and bare ampersand kept") << "AT&T &bogus; &amp"
                                                            << "AT&T &bogus; &amp";
    QTest::newRow("unclosed tag") << "Before <span class=\"a>b\""
                                  << "Before";
}

void TestTreeModel::namesBecomePlainText()
{
    QFETCH(QString, name);
    TreeModel model;
    // One top-level entry with no "id" key. Its content includes a fragment, which must come back
    // unchanged.
    model.setModelData({QVariantMap{{"menuLevel", 0}, {"name", name}, {"content", "a.html#x"}}});
    const QModelIndex row = model.index(0, 0);
    QTEST(model.data(row, Qt::DisplayRole).toString(), "shown");
    QCOMPARE(model.contentData(row, Qt::DisplayRole).toString(), QStringLiteral("a.html#x"));
    // With no "id" in the entry, tocIdData is expected to give 0.
    QCOMPARE(model.tocIdData(row, Qt::DisplayRole), QVariant(0));
}

void TestTreeModel::indexesAndRoles()
{
    TreeModel model;
    model.setModelData(entries({"0:A", "1:B", "1:C", "0:D"}));
    // A second setModelData call adds to the existing rows instead of replacing them, so E follows
    // D at the top level.
    model.setModelData(entries({"0:E"}));
    QCOMPARE(shape(model), QStringLiteral("A(B,C),D,E"));

    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole), QVariant(QStringLiteral("TOC")));
    QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole), QVariant());
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole), QVariant());
    QCOMPARE(model.columnCount(), 1);

    const QModelIndex a = model.index(0, 0);
    const QModelIndex c = model.index(1, 0, a);
    // The root header reports one column, while an item built by entries() reports three. This is
    // why index(0, 2, a) is valid below but index(0, 1) is not at the top.
    QCOMPARE(model.columnCount(a), 3);
    QCOMPARE(model.contentData(c, Qt::DisplayRole), QVariant(QStringLiteral("C.html")));
    // contentData answers only DisplayRole; any other role gives an invalid QVariant.
    QCOMPARE(model.contentData(c, Qt::ToolTipRole), QVariant());
    QCOMPARE(model.tocIdData(c, Qt::DisplayRole), QVariant(0));
    QCOMPARE(model.contentData(QModelIndex(), Qt::DisplayRole), QVariant());
    QCOMPARE(model.data(c, Qt::DecorationRole), QVariant());

    QCOMPARE(model.parent(a), QModelIndex());
    QCOMPARE(model.parent(c), model.index(0, 0));
    QCOMPARE(model.parent(QModelIndex()), QModelIndex());
    QCOMPARE(model.rowCount(a), 2);
    QCOMPARE(model.rowCount(model.index(0, 1, a)), 0);
    QCOMPARE(model.rowCount(model.index(0, 2, a)), 0);
    // Column 1 of a row shows the same content string that contentData returns for column 0.
    QCOMPARE(model.data(model.index(1, 1, a), Qt::DisplayRole), QVariant(QStringLiteral("C.html")));

    QVERIFY(!model.index(4, 0).isValid());
    QVERIFY(!model.index(0, 1).isValid());
    QVERIFY(model.index(0, 2, a).isValid());
    QVERIFY(!model.index(-1, 0).isValid());
    QCOMPARE(model.flags(c), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);

    // The tester runs its consistency checks on the model while it is built here, and reports any
    // violation as a QtTest failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestTreeModel::textLines()
{
    TreeModel model;
    TreeItem root({QStringLiteral("TOC")});
    // Leading spaces nest a line under the previous one, tabs split columns, and the empty line
    // adds nothing. Here " B" and " C" become A's children, and D is top-level.
    model.setupModelData(QStringList{"A\tone", " B\t\ttwo", "", " C", "D"}, &root);
    QCOMPARE(root.childCount(), 2);
    TreeItem *a = root.child(0);
    QCOMPARE(a->childCount(), 2);
    QCOMPARE(a->columnCount(), 2);
    // The two tabs in " B\t\ttwo" still put "two" in column 1, so the empty field between them is
    // not kept as a column.
    QCOMPARE(a->child(0)->data(1), QVariant(QStringLiteral("two")));
    QCOMPARE(a->child(1)->row(), 1);
    QCOMPARE(root.child(1)->data(0), QVariant(QStringLiteral("D")));
    // Row 2 does not exist under a root with two children, so child() returns null instead of
    // failing.
    QCOMPARE(root.child(2), nullptr);
    QCOMPARE(a->data(5), QVariant());
}

void TestTreeModel::deepTreesDoNotOverflow()
{
    const int depth = 200000;
    // Builds a chain of 200000 items, each the only child of the previous one. Deleting only the
    // root must free the whole chain without exhausting the stack.
    auto *root = new TreeItem({QStringLiteral("root")});
    TreeItem *item = root;
    for (int level = 0; level < depth; ++level) {
        auto *child = new TreeItem({level}, item);
        item->appendChild(child);
        item = child;
    }
    delete root;

    const int entries = 2000;
    QVariantList deep;
    for (int level = 0; level < entries; ++level)
        deep << QVariantMap{{"menuLevel", level}, {"name", QString::number(level)}};
    {
        TreeModel model;
        model.setModelData(deep);
        int levels = 0;
        for (QModelIndex index = model.index(0, 0); index.isValid(); index = model.index(0, 0, index))
            ++levels;
        // Following first children gives 101 valid indexes: one top-level item and 100 levels of
        // nesting below it. Deeper entries therefore do not nest further.
        QCOMPARE(levels, 101);
        QModelIndex last = model.index(0, 0);
        while (model.rowCount(last) > 0)
            last = model.index(0, 0, last);
        // The entries past the depth limit, 2000 - 100 = 1900 of them, all end up as siblings
        // under the deepest allowed parent.
        QCOMPARE(model.rowCount(model.parent(last)), entries - 100);
    }
}

QTEST_MAIN(TestTreeModel)
#include "tst_treemodel.moc"

#include "bridgefuzzinput.h"
#include "testenvironment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using BridgeFuzzInput::answer;
using BridgeFuzzInput::Button;
using BridgeFuzzInput::Call;

// Every fuzz target starts each input from the same state, so that a finding
// replays from its own file: an input run after another ends as it does alone.
class TestFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    // Prepares the shared test environment once, before any row runs.
    void initTestCase() { TestEnvironment::prepare(); }

    void inputEndsAsAlone_data();
    void inputEndsAsAlone();

private:
    QString outcomeOf(const QString &target, const QStringList &inputs);
};

void TestFuzzReplay::inputEndsAsAlone_data()
{
    // The name after "fuzz_" of the program to run.
    QTest::addColumn<QString>("target");
    // Run first, in the same process, to leave state behind.
    QTest::addColumn<QByteArray>("earlier");
    // The input whose outcome must not change.
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("json: a data file whose changes wait, then one without")
            << "json"
            << QByteArray(R"({"id":7,"annotations":{"highlights":{"h9":{"id":"h9","data":"js3;9;p1_0_1","isAdded":true}}},)"
                          R"("marker":"earlier"})")
            << QByteArray(R"({"id":7,"annotations":{},"marker":"input"})");
    // Of one size: a store would take the copy parsed before for the same file.
    const QByteArray french = "[General]\nlanguage=2\n[credentials]\nusername=ann\n";
    // Differs from french only in one digit and a three-letter name, so both files have the same
    // byte count.
    const QByteArray italian = "[General]\nlanguage=3\n[credentials]\nusername=bob\n";
    QTest::newRow("settings: two files of one size") << "settings" << french << italian;
    // The same pair through the target with the pre-check.
    QTest::newRow("settings with the pre-check: two files of one size") << "settingsprecheck" << french << italian;
    // The damaged index is the 16-byte SQLite file header followed by 200 bytes of 0x7f.
    QTest::newRow("search: an index with hits, then a damaged one")
            << "search" << QByteArray("hit\nA hit here\nhit hit\n")
            << QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x7f');

    // Shared by the bridge rows: saved first, then reopened or replaced by the later input.
    const QByteArray newHighlight = R"({"category": 0, "name": "First", "id": 1700000000001, "addedType": 1, )"
                                    R"("data": "js3;1700000000001;p1_0_5"})";
    const QByteArray newNote = R"({"isNew": true, "isPublic": false, "text": "Fifth", "id": 1700000000002, "category": 0, )"
                               R"("fromEditing": false, "addedType": 1, "data": "js3;1700000000002;p5_0_5"})";
    QTest::newRow("bridge: a highlight saved, then opened from its mark and saved in another colour")
            << "bridge" << BridgeFuzzInput::make(Call::NewHighlight, answer(Button::Save, 2), 0, newHighlight)
            << BridgeFuzzInput::make(Call::HighlightWindow, answer(Button::Save, 3), 0,
                                     R"({"data": "js3;1700000000001;p1_0_5", "cType": "js3", "id": 1700000000001, )"
                                     R"("type": "highlight", "text": "First", "category": 2})");
    QTest::newRow("bridge: a note saved, then edited")
            << "bridge" << BridgeFuzzInput::make(Call::NoteWindow, answer(Button::Save, 1), 0, newNote)
            << BridgeFuzzInput::make(Call::NoteWindowFromEditing, answer(Button::ConvertOrPublic, 4), 0,
                                     R"({"isNew": false, "category": 1, "userText": "changed", "isPublic": false, )"
                                     R"("noteId": 1700000000002, "text": "Fifth", "id": 1700000000002, )"
                                     R"("data": "js3;1700000000002;p5_0_5"})");
    // The page draws no deleted record: the mark of the one saved before must be gone.
    QTest::newRow("bridge: a highlight saved, then one the page does not draw turned into a note")
            << "bridge" << BridgeFuzzInput::make(Call::NewHighlight, answer(Button::Save), 0, newHighlight)
            << BridgeFuzzInput::make(Call::HighlightWindow, answer(Button::ConvertOrPublic), answer(Button::Save),
                                     R"({"data": "js3;1700000000001;p1_0_5", "cType": "js3", "id": 1700000000001, )"
                                     R"("text": "First", "deleted": true})");
}

void TestFuzzReplay::inputEndsAsAlone()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, input);
    // The folder and both files are removed when the test function returns.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Distinct fixed names keep the outcome line of the input apart from that of the earlier file.
    const QString earlierFile = folder.filePath("earlier");
    const QString inputFile = folder.filePath("input");
    for (const auto &file : {std::make_pair(earlierFile, earlier), std::make_pair(inputFile, input)}) {
        QFile out(file.first);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file.second) == file.second.size());
    }

    const QString alone = outcomeOf(target, {inputFile});
    // Guards against two empty outcomes passing the comparison when the target fails or prints
    // none.
    QVERIFY(!alone.isEmpty());
    QCOMPARE(outcomeOf(target, {earlierFile, inputFile}), alone);
}

// The outcome the target gives for the last of the inputs run in one
// process, with its time stamps left out.
QString TestFuzzReplay::outcomeOf(const QString &target, const QStringList &inputs)
{
    QProcess run;
    // The child's errors go to the test's log while its standard output is captured.
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The isolating script runs the program with the input files as arguments.
    run.start(QStringLiteral(PROJECT_SOURCE_DIR "/tests/run-isolated.sh"),
              QStringList{QStringLiteral(FUZZ_PROGRAM_DIR "/fuzz_") + target} + inputs);
    // A run over two minutes, a crash or a nonzero exit gives an empty outcome, with a warning.
    if (!run.waitForFinished(120000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        qWarning() << target << "did not end well:" << run.exitStatus() << run.exitCode();
        return QString();
    }
    // Matches the line the program prints for the last input only.
    const QByteArray prefix = QFileInfo(inputs.last()).fileName().toUtf8() + " outcome: ";
    QByteArray outcome;
    // The last matching line wins if several are printed.
    for (const QByteArray &line : run.readAllStandardOutput().split('\n'))
        if (line.startsWith(prefix))
            outcome = QByteArray::fromBase64(line.mid(prefix.size()));
    // Masks any "YYYY-MM-DD hh:mm:ss" text, so runs at different times compare equal.
    static const QRegularExpression time(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    return QString::fromUtf8(outcome).replace(time, QStringLiteral("<time>"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"

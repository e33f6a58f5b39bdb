#include "text/asciicasematcher.h"

#include <QRandomGenerator>
#include <QStringMatcher>
#include <QtTest>

// The byte matcher against QStringMatcher, which it stands in for on ASCII
// text: texts of every length up to past several blocks, the pattern at every
// place and in every case, and near misses that differ in the case bit only.
class TestAsciiCaseMatcher : public QObject
{
    Q_OBJECT

private slots:
    void findsWhatQtFinds_data();
    void findsWhatQtFinds();
    void isAscii();
};

void TestAsciiCaseMatcher::findsWhatQtFinds_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("alphabet");

    QTest::newRow("one letter") << QByteArray("a") << QByteArray("aAbB@` ");
    QTest::newRow("two letters") << QByteArray("aB") << QByteArray("aAbB@`bB ");
    QTest::newRow("word") << QByteArray("zephyr") << QByteArray("zZrReEphy @`[{R");
    // '1' and 0x11, '_' and 0x7f differ in the bit that is a letter's case.
    QTest::newRow("ends that are no letters") << QByteArray("1a_") << QByteArray("1a_A\x11\x7f? ");
    QTest::newRow("a block long") << QByteArray("abcdefghijklmnopqrstuvwxyz012345")
                                  << QByteArray("abcdefghijklmnopqrstuvwxyz012345ABC5");
    QTest::newRow("longer than a block") << QByteArray("the quick brown fox jumps over the lazy dog")
                                         << QByteArray("the quick brown fox jumps over the lazy dogTHEG");
}

void TestAsciiCaseMatcher::findsWhatQtFinds()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, alphabet);

    const AsciiCaseMatcher matcher(pattern);
    const QStringMatcher reference(QString::fromLatin1(pattern), Qt::CaseInsensitive);
    QRandomGenerator random(7);
    for (int round = 0; round < 400; ++round) {
        QByteArray text;
        const int length = int(random.bounded(150));
        while (text.size() < length) {
            if (random.bounded(8) == 0) {
                QByteArray hit = pattern;
                for (char &c : hit) {
                    if (random.bounded(2))
                        c = QChar::toUpper(uchar(c));
                }
                // Cut short now and then: a near miss at the end of the text.
                text += hit.left(int(random.bounded(1 + hit.size())) + (random.bounded(2) ? hit.size() : 0));
            } else {
                text += alphabet.at(int(random.bounded(alphabet.size())));
            }
        }
        const QString wide = QString::fromLatin1(text);
        for (int from = 0; from <= text.size() + 1; ++from) {
            const int expected = reference.indexIn(wide, from);
            if (matcher.indexIn(text.constData(), text.size(), from) != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\" from %2: %3 expected, %4 found")
                                         .arg(wide)
                                         .arg(from)
                                         .arg(expected)
                                         .arg(matcher.indexIn(text.constData(), text.size(), from))));
        }
    }
    QCOMPARE(matcher.indexIn(pattern.constData(), pattern.size(), -1), -1);
}

void TestAsciiCaseMatcher::isAscii()
{
    QByteArray text(130, 'a');
    for (int size = 0; size <= text.size(); ++size) {
        QVERIFY(AsciiCaseMatcher::isAscii(text.constData(), size));
        text[size > 0 ? size - 1 : 0] = '\x7f';
        QVERIFY(AsciiCaseMatcher::isAscii(text.constData(), size));
        for (int at = 0; at < size; ++at) {
            const char kept = text.at(at);
            text[at] = '\x80';
            QVERIFY2(!AsciiCaseMatcher::isAscii(text.constData(), size), qPrintable(QStringLiteral("%1 of %2").arg(at).arg(size)));
            text[at] = kept;
        }
        text.fill('a');
    }
}

QTEST_GUILESS_MAIN(TestAsciiCaseMatcher)
#include "tst_asciicasematcher.moc"

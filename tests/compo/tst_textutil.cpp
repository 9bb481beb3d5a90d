// The shared text helpers and Shift-JIS conversion.
#include "Sjis.h"
#include "ZWMisc.h"

#include <QTemporaryDir>
#include <QtTest>

using Items = QList<TSplitItem>;
// Registering TSplitItem as a metatype lets a QList of it, the Items alias, serve as a QTest data
// column and be compared by QTEST.
Q_DECLARE_METATYPE(TSplitItem)

class TestTextUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handshakeLine_data();
    void handshakeLine();
    void normalizeBlanks_data();
    void normalizeBlanks();
    void escapeAngleBrackets();
    void splitList_data();
    void splitList();
    void posFrom_data();
    void posFrom();
    void splitAtFirst_data();
    void splitAtFirst();
    void transferKey();
    void numberedFileName_data();
    void numberedFileName();
    void uniqueFileName();
    void sjisRoundTrip();
};

// Each row pairs a raw line with the head and rest it should give. The head ends at the first
// slash or at CR LF, and the rest runs from after that slash to the line end, so "A/b/c\r\nx"
// gives "A" and "b/c". A line with neither a slash nor a line end gives two empty parts.
void TestTextUtil::handshakeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("rest");
    QTest::newRow("connect") << QByteArray("ZAWAMEKI CONNECT/1.1\r\n") << QByteArray("ZAWAMEKI CONNECT") << QByteArray("1.1");
    QTest::newRow("error") << QByteArray("CONNECT ERROR/SERVER_FULL\r\n") << QByteArray("CONNECT ERROR") << QByteArray("SERVER_FULL");
    QTest::newRow("no slash") << QByteArray("CONNECT OK\r\n") << QByteArray("CONNECT OK") << QByteArray();
    QTest::newRow("empty line") << QByteArray("\r\n") << QByteArray() << QByteArray();
    QTest::newRow("neither") << QByteArray("HELLO") << QByteArray() << QByteArray();
    QTest::newRow("slash, no line end") << QByteArray("A/b") << QByteArray("A") << QByteArray("b");
    QTest::newRow("second slash stays in rest") << QByteArray("A/b/c\r\nx") << QByteArray("A") << QByteArray("b/c");
}

void TestTextUtil::handshakeLine()
{
    QFETCH(QByteArray, line);
    // Both outputs start as "junk", so the rows that expect empty parts prove the function clears
    // them rather than leaving them as they were.
    QByteArray head = "junk", rest = "junk";
    SplitHandshakeLine(line, head, rest);
    QTEST(head, "head");
    QTEST(rest, "rest");
}

// The rows expect blanks to be trimmed from both ends and an inner fw pair to become one ASCII
// space, so "a" fw "b " gives "a b"; a text of blanks only becomes empty.
void TestTextUtil::normalizeBlanks_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    const QByteArray fw("\x81\x40");
    QTest::newRow("only blanks") << fw + " " + fw + "\t" << QByteArray();
    QTest::newRow("inner full-width space") << QByteArray("a") + fw + "b " << QByteArray("a b");
    // 0x81 0x40 spanning two characters ("\x88\x81" then "\x40\x88"?) is not a space:
    // lead byte 0x88 takes 0x81 as its trail, then 0x40 is a plain "@".
    QTest::newRow("pair across characters") << QByteArray("\x88\x81\x40") << QByteArray("\x88\x81\x40");
}

void TestTextUtil::normalizeBlanks()
{
    QFETCH(QByteArray, in);
    // NormalizeBlanks edits its argument in place, so the fetched copy itself is what gets
    // compared.
    NormalizeBlanks(in);
    QTEST(in, "out");
}

// Each ASCII angle bracket is expected to become its full-width form while spaces and letters pass
// unchanged; decoding to QString lets the test name the result as text instead of bytes.
void TestTextUtil::escapeAngleBrackets()
{
    QCOMPARE(Sjis::decode(EscapeAngleBrackets("<b>")), QStringLiteral("＜b＞"));
    QCOMPARE(Sjis::decode(EscapeAngleBrackets("a<>b > c")), QStringLiteral("a＜＞b ＞ c"));
}

// Each item pairs a piece with its 1-based byte position, counted before trimming: in "a<>b<><>c"
// the pieces start at 1, 4 and 9. An empty piece between two separators is dropped, but a blank
// piece is kept as empty, and a text that is only blanks gives no items.
void TestTextUtil::splitList_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sep");
    QTest::addColumn<Items>("items");
    QTest::newRow("list with empty piece") << QByteArray("a<>b<><>c") << QByteArray("<>")
                                           << Items{{"a", 1}, {"b", 4}, {"c", 9}};
    QTest::newRow("leading blanks count") << QByteArray("  x  ") << QByteArray(" ") << Items{{"x", 3}};
    QTest::newRow("empty") << QByteArray() << QByteArray("<>") << Items{};
    QTest::newRow("blanks only") << QByteArray(" \t ") << QByteArray("<>") << Items{};
    QTest::newRow("blank piece kept empty") << QByteArray("a<> <>b") << QByteArray("<>")
                                            << Items{{"a", 1}, {"", 4}, {"b", 7}};
    QTest::newRow("trailing separator") << QByteArray("id1<>id2<>") << QByteArray("<>")
                                        << Items{{"id1", 1}, {"id2", 6}};
    QTest::newRow("words") << QByteArray(" one  two ") << QByteArray(" ")
                           << Items{{"one", 2}, {"two", 7}};
}

void TestTextUtil::splitList()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sep);
    // The list starts with a stale entry, so every row, the empty ones too, checks that SplitList
    // replaces the contents instead of appending to them.
    Items list{{"stale", 99}};
    SplitList(text, &list, sep);
    QTEST(list, "items");
}

// Positions are 1-based and 0 means not found: "b" in "abab" from 1 gives 2 and from 3 gives 4. A
// start of 0 counts as 1, and an empty pattern or one longer than the text gives 0.
void TestTextUtil::posFrom_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("pos");
    QTest::newRow("found") << QByteArray("b") << QByteArray("abab") << 1 << 2;
    QTest::newRow("from later") << QByteArray("b") << QByteArray("abab") << 3 << 4;
    QTest::newRow("start 0 counts as 1") << QByteArray("a") << QByteArray("abab") << 0 << 1;
    QTest::newRow("empty pattern") << QByteArray() << QByteArray("abab") << 1 << 0;
    QTest::newRow("pattern longer") << QByteArray("abcde") << QByteArray("abab") << 1 << 0;
    QTest::newRow("not found") << QByteArray("c") << QByteArray("abab") << 1 << 0;
}

void TestTextUtil::posFrom()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QTEST(PosFrom(pattern, text, start), "pos");
}

// Only the first " > " splits: "id > a > b" gives "id" and "a > b". Without the separator the
// whole text lands in before, and a separator at the very end leaves after empty.
void TestTextUtil::splitAtFirst_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("absent") << QByteArray("abc") << QByteArray("abc") << QByteArray();
    QTest::newRow("first split") << QByteArray("id > a > b") << QByteArray("id") << QByteArray("a > b");
    QTest::newRow("at end") << QByteArray("id > ") << QByteArray("id") << QByteArray();
}

void TestTextUtil::splitAtFirst()
{
    QFETCH(QByteArray, text);
    QByteArray before, after;
    SplitAtFirst(text, " > ", before, after);
    QTEST(before, "before");
    QTEST(after, "after");
}

// Two calls in a row must differ, and each key must be exactly 32 upper-case hexadecimal
// characters.
void TestTextUtil::transferKey()
{
    const QByteArray a = NewTransferKey();
    const QByteArray b = NewTransferKey();
    QCOMPARE(a.size(), 32);
    QVERIFY(a != b);
    QVERIFY(QRegularExpression("^[0-9A-F]{32}$").match(QString::fromLatin1(a)).hasMatch());
}

// The number goes in parentheses before the first dot of the file name only: "a.tar.gz" with 2
// gives "a(2).tar.gz". A dot in a folder name, as in "/x.y/z", is ignored, and the number is
// appended.
void TestTextUtil::numberedFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("out");
    QTest::newRow("ext") << "F/a.txt" << 1 << "F/a(1).txt";
    QTest::newRow("first dot") << "F/a.tar.gz" << 2 << "F/a(2).tar.gz";
    QTest::newRow("no ext") << "F/README" << 1 << "F/README(1)";
    QTest::newRow("dot in folder") << "/x.y/z" << 3 << "/x.y/z(3)";
}

void TestTextUtil::numberedFileName()
{
    QFETCH(QString, path);
    QFETCH(int, n);
    QTEST(NumberedFileName(path, n), "out");
}

// With no file present the path comes back unchanged; once a.txt and a(1).txt exist, the next free
// number, 2, is expected.
void TestTextUtil::uniqueFileName()
{
    QTemporaryDir dir;
    const QString p = dir.filePath("a.txt");
    QCOMPARE(UniqueFileName(p), p);
    // Opening each file for writing creates it empty, and the QFile closes at the end of the loop
    // body, so both files exist before the second check.
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("a(1).txt")}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(UniqueFileName(p), dir.filePath("a(2).txt"));
}

void TestTextUtil::sjisRoundTrip()
{
    // The first two kana take two bytes each, which puts the wave dash at bytes 4 and 5 of the
    // encoding.
    const QString text = QStringLiteral("また～り中 退席中 ＜＞");
    const QByteArray bytes = Sjis::encode(text);
    QCOMPARE(bytes.mid(4, 2), QByteArray("\x81\x60"));  // the wave dash of code page 932
    QCOMPARE(Sjis::decode(bytes), text);
    // Characters with no Shift-JIS code are expected to become one "?" each, even the emoji that
    // takes two UTF-16 units.
    QCOMPARE(Sjis::encode(QStringLiteral("aé😀b")), QByteArray("a??b"));
    // The length is counted in Shift-JIS bytes: one two-byte kana plus one ASCII letter gives 3.
    QCOMPARE(Sjis::byteLength(QStringLiteral("あa")), 3);
    // Cutting the four bytes of two double-byte characters at 3 is expected to keep exactly 3
    // bytes, not to back off to the character boundary at 2.
    QCOMPARE(Sjis::cut(Sjis::encode(QStringLiteral("あい")), 3).size(), 3);
}

QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"

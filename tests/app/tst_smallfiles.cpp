// The black list (BlackList.txt) and the room-name history (RoomNames.ini).
#include "BlackList.h"
#include "RoomNames.h"
#include "Sjis.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A missing file reads as "<missing>", which differs from every expected content, including an
// empty file.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed QVERIFY here records the failure and returns from this helper only; the calling
    // test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray sjis(const QString &text) { return Sjis::encode(text); }
}  // namespace

class TestSmallFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    // init runs before every test, so each test starts without either file.
    void init()
    {
        QFile::remove(path("BlackList.txt"));
        QFile::remove(path("RoomNames.ini"));
    }

    // ---- black list --------------------------------------------------------

    void blackListLoad_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::newRow("CR LF lines") << QByteArray("alice\r\nbob\r\n") << QList<QByteArray>{"alice", "bob"};
        // Loading keeps duplicates and their order.
        QTest::newRow("duplicates kept") << QByteArray("bob\r\nalice\r\nbob\r\n") << QList<QByteArray>{"bob", "alice", "bob"};
        // The last line is read even without a line end.
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << QList<QByteArray>{"a", "b"};
        // Bare LF endings split lines too.
        QTest::newRow("LF lines") << QByteArray("a\nb\n") << QList<QByteArray>{"a", "b"};
        QTest::newRow("empty file") << QByteArray("") << QList<QByteArray>{};
        QTest::newRow("Japanese bytes as they are")
            << (sjis(QStringLiteral("たろう")) + "\r\n\x81\x60\r\n") << QList<QByteArray>{sjis(QStringLiteral("たろう")), "\x81\x60"};
    }
    void blackListLoad()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<QByteArray>, rows);
        writeBytes(path("BlackList.txt"), file);
        TBlackList list;
        QVERIFY(list.load(path("BlackList.txt")));
        QCOMPARE(list.ids(), rows);
    }

    void blackListMissingFile()
    {
        TBlackList list;
        // A missing file loads successfully as an empty list.
        QVERIFY(list.load(path("BlackList.txt")));
        QCOMPARE(list.count(), 0);
    }

    void blackListSave_data()
    {
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("one a line") << QList<QByteArray>{"alice", "bob"} << QByteArray("alice\r\nbob\r\n");
        QTest::newRow("empty list, empty file") << QList<QByteArray>{} << QByteArray("");
        QTest::newRow("Shift-JIS") << QList<QByteArray>{sjis(QStringLiteral("花子"))} << (sjis(QStringLiteral("花子")) + "\r\n");
        // A row with a line break cannot be one line: writing it would list someone else.
        QTest::newRow("line break row left out") << QList<QByteArray>{"a", "evil\r\nbob", "c\nd", "e"} << QByteArray("a\r\ne\r\n");
    }
    void blackListSave()
    {
        QFETCH(QList<QByteArray>, rows);
        QFETCH(QByteArray, file);
        // Old contents are written first, so the test also shows that save replaces the file
        // rather than appending.
        writeBytes(path("BlackList.txt"), "old contents\r\n");
        TBlackList list;
        for (const QByteArray &id : rows)
            list.add(id);
        QVERIFY(list.save(path("BlackList.txt")));
        QCOMPARE(readBytes(path("BlackList.txt")), file);
    }

    void blackListRoundTripKeepsDuplicates()
    {
        // Duplicates are written back as well, so the bytes survive unchanged.
        const QByteArray file = "x\r\ny\r\nx\r\n";
        writeBytes(path("BlackList.txt"), file);
        TBlackList list;
        QVERIFY(list.load(path("BlackList.txt")));
        QVERIFY(list.save(path("BlackList.txt")));
        QCOMPARE(readBytes(path("BlackList.txt")), file);
    }

    void blackListEditing()
    {
        TBlackList list;
        QVERIFY(list.add(QByteArray("bob")));
        QVERIFY(list.add(QStringLiteral("花子")));
        QVERIFY(!list.add(QByteArray("bob")));            // already listed: unchanged
        QVERIFY(!list.add(QStringLiteral("花子")));
        // texts gives the entries decoded, in insertion order.
        QCOMPARE(list.texts(), (QStringList{"bob", QStringLiteral("花子")}));
        QVERIFY(list.isListed(QByteArray("bob")));
        QVERIFY(!list.isListed(QByteArray("Bob")));      // case matters
        QVERIFY(!list.isListed(QByteArray("bob ")));     // byte for byte
        QVERIFY(list.isListed(sjis(QStringLiteral("花子"))));
        // Removes bob, the first entry.
        list.removeAt(0);
        list.removeAt(5);                                 // outside the list: nothing
        QCOMPARE(list.texts(), QStringList{QStringLiteral("花子")});
        list.clear();
        QCOMPARE(list.count(), 0);
        // After clear, the name added as a QString is no longer found.
        QVERIFY(!list.isListed(QStringLiteral("花子")));
    }

    // ---- room-name history -------------------------------------------------

    void roomNamesLoad()
    {
        // Every line becomes a name as it is, including the blank line, the bracketed line and the
        // line with '=', so the .ini content is not parsed as sections or keys.
        writeBytes(path("RoomNames.ini"), sjis(QStringLiteral("チャット\r\n\r\nゲーム\r\n[x]\r\na=b")));
        TRoomNameHistory h;
        QVERIFY(h.load(path("RoomNames.ini")));
        QCOMPARE(h.names(), (QStringList{QStringLiteral("チャット"), QString(), QStringLiteral("ゲーム"), "[x]", "a=b"}));

        QFile::remove(path("RoomNames.ini"));
        // Loading a missing file succeeds and drops the names loaded before.
        QVERIFY(h.load(path("RoomNames.ini")));
        QVERIFY(h.names().isEmpty());
    }

    void roomNamesLongFileReadWhole()
    {
        QByteArray file;
        // Fourteen names, more than the ten the history keeps; loading does not trim them.
        for (int i = 1; i <= 14; ++i)
            file += "room" + QByteArray::number(i) + "\r\n";
        writeBytes(path("RoomNames.ini"), file);
        TRoomNameHistory h;
        QVERIFY(h.load(path("RoomNames.ini")));
        QCOMPARE(h.names().size(), 14);
        // The next update keeps at most ten.
        h.update(QStringLiteral("new"));
        // The update puts "new" first and trims to ten: new plus room1 to room9, dropping room10
        // to room14.
        QCOMPARE(h.names().size(), 10);
        QCOMPARE(h.names().first(), QStringLiteral("new"));
        QCOMPARE(h.names().last(), QStringLiteral("room9"));
    }

    void roomNamesUpdate_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("after");
        const QString chat = QStringLiteral("チャット"), game = QStringLiteral("ゲーム");
        // A new name goes to the top.
        QTest::newRow("new name to the top") << QStringList{chat} << game << QStringList{game, chat};
        // A name already listed stays where it is.
        QTest::newRow("listed name does not move") << QStringList{chat, game} << game << QStringList{chat, game};
        // Names compare without case, and the stored spelling "Room" is kept.
        QTest::newRow("case not regarded") << QStringList{"Room", "Other"} << "ROOM" << QStringList{"Room", "Other"};
        QTest::newRow("empty name ignored") << QStringList{chat} << QString() << QStringList{chat};
        QTest::newRow("first name") << QStringList{} << "a" << QStringList{"a"};
        // With ten names already stored, the oldest, "10", falls off the end.
        QTest::newRow("eleventh dropped")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"} << "new"
            << QStringList{"new", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    }
    void roomNamesUpdate()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, name);
        QFETCH(QStringList, after);
        TRoomNameHistory h;
        // setNames replaces the list directly, without the rules that update applies.
        h.setNames(before);
        h.update(name);
        QCOMPARE(h.names(), after);
    }

    void roomNamesChoose()
    {
        TRoomNameHistory h;
        h.setNames({QStringLiteral("チャット"), QStringLiteral("ゲーム"), "c"});
        // choose returns the name at the index and moves it to the front.
        QCOMPARE(h.choose(1), QStringLiteral("ゲーム"));
        QCOMPARE(h.names(), (QStringList{QStringLiteral("ゲーム"), QStringLiteral("チャット"), "c"}));
        // An index out of range, high or negative, returns an empty string and leaves the list
        // alone.
        QCOMPARE(h.choose(7), QString());
        QCOMPARE(h.choose(-1), QString());
        QCOMPARE(h.names().size(), 3);
    }

    // Eleven names confirmed in a row: the ten newest, newest first, in the file at exit.
    void roomNamesElevenAndSave()
    {
        TRoomNameHistory h;
        // Each new name goes to the front, so 部屋1 is dropped by the eleventh update.
        for (int i = 1; i <= 11; ++i)
            h.update(QStringLiteral("部屋%1").arg(i));
        QVERIFY(h.save(path("RoomNames.ini")));
        QByteArray expected;
        // The file lists 部屋11 down to 部屋2, each encoded in Shift-JIS and ending in CR LF.
        for (int i = 11; i >= 2; --i)
            expected += sjis(QStringLiteral("部屋%1").arg(i)) + "\r\n";
        QCOMPARE(readBytes(path("RoomNames.ini")), expected);
        TRoomNameHistory back;
        QVERIFY(back.load(path("RoomNames.ini")));
        QCOMPARE(back.names(), h.names());
    }

    void roomNamesSaveEmptyAndBlankEntries()
    {
        TRoomNameHistory h;
        // An empty history still writes a file, and it is empty.
        QVERIFY(h.save(path("RoomNames.ini")));
        QCOMPARE(readBytes(path("RoomNames.ini")), QByteArray());
        h.setNames({"a", QString(), "b\r\nc"});
        QVERIFY(h.save(path("RoomNames.ini")));
        // An empty name becomes an empty line, and the CR and the LF inside a name each become a
        // space, so "b\r\nc" is written as "b  c".
        QCOMPARE(readBytes(path("RoomNames.ini")), QByteArray("a\r\n\r\nb  c\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestSmallFiles)
#include "tst_smallfiles.moc"

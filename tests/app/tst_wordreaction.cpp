// Word reaction: the word list rule, matching, the four ways and
// react-when-active, observed through recording Platform and Dialogs fakes.
#include "WordReaction.h"

#include "themes_fakes.h"

#include <QWidget>
#include <QtTest>

using themes_test::RecordingDialogs;
using themes_test::RecordingPlatform;

class TestWordReaction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wordList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        // The text is split at ASCII spaces and empty pieces are dropped.
        QTest::newRow("blanks before, between and after") << "  foo   bar  " << QStringList{"foo", "bar"};
        QTest::newRow("one word") << "対戦" << QStringList{"対戦"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << "    " << QStringList{};
        // Tabs do not split: "\tfoo\t" is one piece, trimmed to "foo".
        QTest::newRow("tabs trimmed around pieces") << "\tfoo\t bar" << QStringList{"foo", "bar"};
        // A full-width space neither splits nor is dropped.
        QTest::newRow("full-width space is part of a word") << "募集　中 test" << QStringList{"募集　中", "test"};
    }

    void wordList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        TWordReaction reaction(nullptr);
        // The third argument lets the reaction fire even when the lobby is active, so the result
        // depends only on the word list.
        reaction.configure(true, text, true, wrPlaySound);
        QCOMPARE(reaction.words(), words);
        // wordsText gives back the configured text exactly as given, blanks included.
        QCOMPARE(reaction.wordsText(), text);
    }

    void matching_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reacts");
        // Any occurrence inside the message matches.
        QTest::newRow("word inside the text") << true << "ザワ" << "今日もザワメキ" << true;
        QTest::newRow("second word matches") << true << "foo bar" << "a bar b" << true;
        QTest::newRow("case counts") << true << "Foo" << "foo" << false;
        QTest::newRow("no word matches") << true << "foo bar" << "baz" << false;
        QTest::newRow("empty words never match") << true << "" << "anything" << false;
        // Blanks alone give no words, so even a blank message does not match.
        QTest::newRow("blank words never match") << true << "   " << " " << false;
        QTest::newRow("off") << false << "foo" << "foo" << false;
        QTest::newRow("multi-byte word") << true << "イ" << "アイ" << true;
        // In Shift-JIS "ア" is 0x83 0x41: its second byte is not the letter "A".
        QTest::newRow("no match inside a character") << true << "A" << "アイ" << false;
    }

    void matching()
    {
        QFETCH(bool, on);
        QFETCH(QString, words);
        QFETCH(QString, message);
        QFETCH(bool, reacts);
        RecordingPlatform platform;
        ScopedPlatform scoped(&platform);
        TWordReaction reaction(nullptr);
        reaction.configure(on, words, true, wrPlaySound);
        reaction.setSoundPath(QStringLiteral("/sounds/word.wav"));
        // check reports whether it reacted; with the sound way, each reaction plays the set path
        // once.
        QCOMPARE(reaction.check(message), reacts);
        // When there is no reaction, nothing reaches the platform.
        QCOMPARE(platform.calls, reacts ? QStringList{"sound:/sounds/word.wav"} : QStringList{});
    }

    void ways_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("messages");
        // Platform calls are recorded as the action plus the sound path or the window's object
        // name.
        QTest::newRow("sound") << int(wrPlaySound) << QStringList{"sound:/w.wav"} << QStringList{};
        QTest::newRow("to front") << int(wrBringToFront) << QStringList{"front:lobby"} << QStringList{};
        // The dialog shows the message text alone.
        QTest::newRow("to front and the text only")
            << int(wrFrontAndDialog) << QStringList{"front:lobby"} << QStringList{"対戦しませんか"};
        QTest::newRow("flash") << int(wrFlash) << QStringList{"flash:lobby"} << QStringList{};
        // An unknown way still gets through matching but leaves no call and no dialog.
        QTest::newRow("unknown way") << 7 << QStringList{} << QStringList{};
    }

    void ways()
    {
        QFETCH(int, way);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, messages);
        RecordingPlatform platform;
        RecordingDialogs dialogs;
        ScopedPlatform scopedPlatform(&platform);
        ScopedDialogs scopedDialogs(&dialogs);
        QWidget lobby;
        lobby.setObjectName(QStringLiteral("lobby"));
        TWordReaction reaction(&lobby);
        reaction.configure(true, QStringLiteral("対戦"), false, way);
        reaction.setSoundPath(QStringLiteral("/w.wav"));
        // The lobby hands over the message text alone, never the sender.
        reaction.check(QStringLiteral("対戦しませんか"));
        QCOMPARE(platform.calls, calls);
        QCOMPARE(dialogs.messages, messages);
        // The icon is only checked when a dialog was shown.
        if (!messages.isEmpty())
            QCOMPARE(dialogs.icons.first(), Dialogs::Information);
    }

    void reactWhenActive_data()
    {
        QTest::addColumn<bool>("reactOnActive");
        QTest::addColumn<QString>("active");   // "lobby", "room" or "" (another program)
        QTest::addColumn<bool>("reacts");
        // With the option off, only the lobby being in front suppresses the reaction; another
        // window of the program does not.
        QTest::newRow("off, lobby in front") << false << "lobby" << false;
        QTest::newRow("off, room window in front") << false << "room" << true;
        QTest::newRow("off, another program in front") << false << "" << true;
        QTest::newRow("on, lobby in front") << true << "lobby" << true;
    }

    void reactWhenActive()
    {
        QFETCH(bool, reactOnActive);
        QFETCH(QString, active);
        QFETCH(bool, reacts);
        RecordingPlatform platform;
        ScopedPlatform scoped(&platform);
        QWidget lobby;
        QWidget room;
        // The platform fake reports the lobby, the room or nothing as the active window.
        platform.active = active == QLatin1String("lobby") ? &lobby : active == QLatin1String("room") ? &room : nullptr;
        TWordReaction reaction(&lobby);
        reaction.configure(true, QStringLiteral("foo"), reactOnActive, wrFlash);
        QCOMPARE(reaction.check(QStringLiteral("foo")), reacts);
        // The flash way makes exactly one platform call per reaction.
        QCOMPARE(platform.calls.size(), reacts ? 1 : 0);
    }

    void reconfigureReplacesWords()
    {
        RecordingPlatform platform;
        ScopedPlatform scoped(&platform);
        TWordReaction reaction(nullptr);
        reaction.configure(true, QStringLiteral("old"), true, wrPlaySound);
        // A second configure replaces the whole word list; it does not add to it.
        reaction.configure(true, QStringLiteral("new"), true, wrPlaySound);
        QVERIFY(!reaction.check(QStringLiteral("old")));
        QVERIFY(reaction.check(QStringLiteral("new")));
    }
};

QTEST_MAIN(TestWordReaction)
#include "tst_wordreaction.moc"

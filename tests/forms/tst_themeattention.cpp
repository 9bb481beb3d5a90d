// The attention features on real main windows logged in to a real lobby
// server: event sounds of the own login and logout and of other users coming
// and going, the word reaction and the comment-check flash on incoming lobby
// chat, and the away status after a time without input as other users see it.
#include "support_lobby.h"

#include "IdleTracker.h"
#include "RoomForm.h"
#include "Option.h"
#include "WordReaction.h"

#include <QToolButton>
#include <QtTest>

namespace {
// An idle library whose calls are counted outside it (the tracker frees it at logout).
class CountingIdleLibrary : public IdleLibrary {
public:
    struct Counts {
        quint32 idle = 0;
        int inits = 0;
        int exits = 0;
    };
    explicit CountingIdleLibrary(std::shared_ptr<Counts> counts) : m_counts(std::move(counts)) {}
    void init() override { ++m_counts->inits; }
    quint32 idleTime() override { return m_counts->idle; }
    void exit() override { ++m_counts->exits; }

private:
    std::shared_ptr<Counts> m_counts;
};

// Platform fake handing out counted idle libraries.
class IdlePlatform : public FakePlatform {
public:
    std::shared_ptr<CountingIdleLibrary::Counts> counts = std::make_shared<CountingIdleLibrary::Counts>();
    std::unique_ptr<IdleLibrary> loadIdleLibrary(const QString &path) override
    {
        idleLibraryPaths << path;
        return std::make_unique<CountingIdleLibrary>(counts);
    }
};

QString soundFile(int index)
{
    return QStringLiteral("/sounds/%1.wav").arg(TEventSound::keyName(index));
}

bool loggedOut(TMainForm &form)
{
    form.ActLogOut->trigger();
    return QTest::qWaitFor([&] { return !form.ZWClient->LoggedIn() && form.ActLogin->isEnabled(); }, 10000);
}
}  // namespace

class TestThemeAttention : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventSounds_data();
    void eventSounds();
    void chatAttention_data();
    void chatAttention();
    void roomChatAttention_data();
    void roomChatAttention();
    void awayOnIdle();
};

void TestThemeAttention::eventSounds_data()
{
    QTest::addColumn<QList<int>>("enabled");      // entries switched on (all have a file)
    QTest::addColumn<QList<int>>("withoutFile");  // entries switched on with no file
    QTest::addColumn<QList<int>>("played");       // in order

    QTest::newRow("all four on") << QList<int>{seSelfLogin, seLobbyLogin, seLobbyLogout, seSelfLogout}
                                 << QList<int>{}
                                 << QList<int>{seSelfLogin, seLobbyLogin, seLobbyLogout, seSelfLogout};
    QTest::newRow("own login and logout only") << QList<int>{seSelfLogin, seSelfLogout} << QList<int>{}
                                               << QList<int>{seSelfLogin, seSelfLogout};
    QTest::newRow("all off") << QList<int>{} << QList<int>{} << QList<int>{};
    QTest::newRow("on without a file") << QList<int>{seSelfLogout} << QList<int>{seSelfLogin, seLobbyLogin}
                                       << QList<int>{seSelfLogout};
}

void TestThemeAttention::eventSounds()
{
    QFETCH(QList<int>, enabled);
    QFETCH(QList<int>, withoutFile);
    QFETCH(QList<int>, played);

    LobbyEnv env;
    TMainForm &form = env.newForm(QStringLiteral("taro"), QStringLiteral("太郎"));
    form.Option->IdleCheck = false;
    for (int i = 0; i < kSoundEventCount; ++i) {
        // Every entry has a file; only the enabled ones may sound.
        form.Option->EventSound[i].FileName = withoutFile.contains(i) ? QString() : soundFile(i);
        form.Option->EventSound[i].Enabled = enabled.contains(i) || withoutFile.contains(i);
    }

    QVERIFY(LobbyEnv::login(form, 1));
    TZWClient other;
    other.SetAddr(QStringLiteral("127.0.0.1"));
    other.SetPort(env.port());
    other.Connect("jiro", "pw", "次郎");
    QVERIFY(QTest::qWaitFor([&] { return LobbyEnv::rows(form) == 2; }, 10000));
    other.LogOut();
    QVERIFY(QTest::qWaitFor([&] { return LobbyEnv::rows(form) == 1; }, 10000));
    QVERIFY(loggedOut(form));

    QStringList expected;
    for (int index : played)
        expected << soundFile(index);
    QCOMPARE(env.platform.sounds, expected);
    QCOMPARE(env.platform.beeps, 0);
}

void TestThemeAttention::chatAttention_data()
{
    QTest::addColumn<bool>("reactionOn");
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("lobbyActive");     // the main window is the active window
    QTest::addColumn<bool>("commentCheck");    // the lobby's comment-check button is down
    QTest::addColumn<bool>("blackListed");     // the sender is on the black list
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("log");      // the platform calls
    QTest::addColumn<QStringList>("messages");

    const QString hit = QStringLiteral("今日はいか焼きだ");
    const QStringList none;
    QTest::newRow("sound") << true << int(wrPlaySound) << false << false << false << hit
                           << QStringList{QStringLiteral("playSound /sounds/word.wav")} << none;
    QTest::newRow("no watched word") << true << int(wrPlaySound) << false << false << false
                                     << QStringLiteral("こんにちは") << none << none;
    QTest::newRow("reaction off") << false << int(wrPlaySound) << false << false << false << hit << none << none;
    QTest::newRow("lobby active") << true << int(wrPlaySound) << true << false << false << hit << none << none;
    QTest::newRow("front and dialog with the message only")
        << true << int(wrFrontAndDialog) << false << false << false << hit << QStringList{QStringLiteral("bringToFront")}
        << QStringList{hit};
    QTest::newRow("flash") << true << int(wrFlash) << false << false << false << hit
                           << QStringList{QStringLiteral("flash")} << none;
    QTest::newRow("comment check") << false << int(wrPlaySound) << false << true << false
                                   << QStringLiteral("こんにちは") << QStringList{QStringLiteral("flash")} << none;
    QTest::newRow("comment check, lobby active") << false << int(wrPlaySound) << true << true << false
                                                 << QStringLiteral("こんにちは") << none << none;
    QTest::newRow("sound and comment check")
        << true << int(wrPlaySound) << false << true << false << hit
        << QStringList{QStringLiteral("playSound /sounds/word.wav"), QStringLiteral("flash")} << none;
    QTest::newRow("black-listed sender") << true << int(wrPlaySound) << false << true << true << hit << none << none;
}

void TestThemeAttention::chatAttention()
{
    QFETCH(bool, reactionOn);
    QFETCH(int, way);
    QFETCH(bool, lobbyActive);
    QFETCH(bool, commentCheck);
    QFETCH(bool, blackListed);
    QFETCH(QString, line);
    QFETCH(QStringList, log);
    QFETCH(QStringList, messages);

    LobbyEnv env;
    TMainForm &form = env.newForm(QStringLiteral("taro"), QStringLiteral("太郎"));
    form.Option->IdleCheck = false;
    form.Option->WordReactionEnabled = reactionOn;
    // Blanks before, between and after the words.
    form.Option->WRWords = QStringLiteral("  たこ   いか ");
    form.Option->WRWay = quint8(way);
    form.Option->WROnActive = false;
    form.Option->WRSound = QStringLiteral("/sounds/word.wav");
    form.ConfigureWordReaction();
    form.LobbyPage->btnCommentCheck->setChecked(commentCheck);
    if (blackListed)
        form.BlackList.add(QByteArray("jiro"));
    env.platform.active = lobbyActive ? &form : nullptr;

    TMainForm &other = env.newForm(QStringLiteral("jiro"), QStringLiteral("次郎"));
    other.Option->IdleCheck = false;
    QVERIFY(LobbyEnv::login(form, 1));
    QVERIFY(LobbyEnv::login(other, 2));
    QVERIFY(QTest::qWaitFor([&] { return LobbyEnv::rows(form) == 2; }, 10000));
    env.platform.log.clear();
    env.dialogs.calls.clear();

    LobbyEnv::say(other, line);
    // The sender's next message (a status change, which the black list does
    // not hold back) arrives after the line has been handled.
    other.ZWClient->SetStat(2);
    QVERIFY(QTest::qWaitFor([&] { return form.LobbyPage->FindUserRow("jiro")->Stat == 2; }, 10000));

    QCOMPARE(env.platform.log, log);
    QCOMPARE(env.dialogs.messageTexts(), messages);
}

void TestThemeAttention::roomChatAttention_data()
{
    QTest::addColumn<bool>("commentCheck");   // the room window's button
    QTest::addColumn<int>("active");          // 0 another program, 1 the main window, 2 the room window
    QTest::addColumn<QStringList>("log");

    const QString sound = QStringLiteral("playSound /sounds/word.wav");
    QTest::newRow("other program active") << true << 0 << QStringList{sound, QStringLiteral("flash")};
    QTest::newRow("room window active") << true << 2 << QStringList{sound, QStringLiteral("flash")};
    QTest::newRow("main window active") << true << 1 << QStringList{};
    QTest::newRow("button up") << false << 0 << QStringList{sound};
}

// Room chat lines go to the same word reaction; the room window's own
// button flashes the room window, not the main window.
void TestThemeAttention::roomChatAttention()
{
    QFETCH(bool, commentCheck);
    QFETCH(int, active);
    QFETCH(QStringList, log);

    Shell s;
    TMainForm &form = s.create();
    form.CreateStartWindows({});
    form.Option->WordReactionEnabled = true;
    form.Option->WRWords = QStringLiteral("いか");
    form.Option->WRWay = wrPlaySound;
    form.Option->WROnActive = false;
    form.Option->WRSound = QStringLiteral("/sounds/word.wav");
    form.ConfigureWordReaction();
    form.RoomForm->btnCommentCheck->setChecked(commentCheck);
    QWidget *windows[] = {nullptr, &form, form.RoomForm.get()};
    s.platform.active = windows[active];

    form.RoomChatAttention(QStringLiteral("いか焼き"));
    QCOMPARE(s.platform.log, log);
    if (log.contains(QStringLiteral("flash")))
        QCOMPARE(s.platform.flashed, QList<QWidget *>{form.RoomForm.get()});
}

void TestThemeAttention::awayOnIdle()
{
    LobbyEnv env;
    IdlePlatform platform;   // installed over the environment's fake while it lives
    const std::shared_ptr<CountingIdleLibrary::Counts> idle = platform.counts;

    TMainForm &taro = env.newForm(QStringLiteral("taro"), QStringLiteral("太郎"));
    taro.Option->IdleCheck = true;
    taro.Option->IdleTime = 1;
    TMainForm &jiro = env.newForm(QStringLiteral("jiro"), QStringLiteral("次郎"));
    jiro.Option->IdleCheck = false;

    QVERIFY(LobbyEnv::login(taro, 1));
    QVERIFY(taro.IdleWatch && taro.IdleWatch->hasTracker());
    QCOMPARE(idle->inits, 1);
    taro.IdleWatch->setInterval(20);
    QVERIFY(LobbyEnv::login(jiro, 2));

    const QString nickBox = taro.edNickname->text();
    auto seenByJiro = [&]() -> const TUserRow * { return jiro.LobbyPage->FindUserRow("taro"); };
    QVERIFY(seenByJiro());

    // Exactly the limit is not yet away.
    idle->idle = 60000;
    QTest::qWait(200);
    QCOMPARE(seenByJiro()->Stat, quint8(0));

    // Away: status "退席中" and the nickname marked, as the other user sees them.
    idle->idle = 60001;
    QTRY_COMPARE_WITH_TIMEOUT(seenByJiro()->Stat, kAwayStatus, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(seenByJiro()->NickText(), QStringLiteral("太郎(アイドル中)"), 5000);
    QCOMPARE(taro.LobbyPage->cmbStat->currentText(), QStringLiteral("退席中"));
    // The nickname box and the settings keep the user's own nickname.
    QCOMPARE(taro.edNickname->text(), nickBox);
    QCOMPARE(taro.Option->Nickname, QStringLiteral("太郎"));

    // Input again: the status and the nickname come back.
    idle->idle = 10;
    QTRY_COMPARE_WITH_TIMEOUT(seenByJiro()->Stat, quint8(0), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(seenByJiro()->NickText(), QStringLiteral("太郎"), 5000);
    QCOMPARE(taro.LobbyPage->cmbStat->currentText(), QStringLiteral("使用中"));

    // Logout ends the tracking and unloads the library.
    QVERIFY(loggedOut(taro));
    QVERIFY(!taro.IdleWatch->isTimerRunning());
    QVERIFY(!taro.IdleWatch->hasTracker());
    QCOMPARE(idle->exits, 1);
}

QTEST_MAIN(TestThemeAttention)
#include "tst_themeattention.moc"

// The lobby window against a real lobby server: login and the user list,
// chat both ways with the time suffix, the black list, the own status, the
// nickname box, login errors, cancelling, the greeting and the disconnection.
#include "support_lobby.h"

#include "UserStatIcons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

// Each private slot runs as one test in the order declared; a slot named X_data fills a table
// whose rows QFETCH reads in X, so X runs once per row.
class TestLobby : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logLineAndSuffix_data();
    void logLineAndSuffix();
    void userListCellsHintAndSorting();
    void loginFillsUserListAndCaption();
    void chatBothWaysWithTimeSuffix();
    void blackListDropsChatOnly();
    void blackListPanel();
    void ownStatusShowsAtOnce();
    void userActionsAndCopyNick();
    void nicknameAcceptedAndRefused();
    void nicknameTooLongAndBlank();
    void loginErrors_data();
    void loginErrors();
    void loginNeedsValues();
    void cancelWhileConnecting();
    void greetingLineAndWindow();
    void disconnectionResetsControls();
};

// ---------------------------------------------------------------------------

void TestLobby::logLineAndSuffix_data()
{
    // Each row gives the locale, the moment, the expected log line and the expected chat suffix
    // for the message "x".
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("suffix");
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // In the Japanese locale the log line pads month and day to two digits ("01/03") but not the
    // hour ("9:05:07"). The suffix drops the padding and the seconds: 9:05:07 on 3 January gives "
    // (1/3 9:05)".
    QTest::newRow("ja morning") << ja << QDateTime(QDate(2027, 1, 3), QTime(9, 5, 7)) << "01/03 9:05:07: x"
                                << " (1/3 9:05)";
    QTest::newRow("ja evening") << ja << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0)) << "12/31 23:59:00: x"
                                << " (12/31 23:59)";
    // The US log line follows the locale with a 12-hour clock and "AM". The suffix matches the
    // Japanese row for the same moment.
    QTest::newRow("us") << us << QDateTime(QDate(2027, 1, 3), QTime(9, 5, 7)) << "1/3 9:05:07 AM: x"
                        << " (1/3 9:05)";
}

void TestLobby::logLineAndSuffix()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, now);
    QFETCH(QString, logLine);
    QFETCH(QString, suffix);
    // LogLine takes the locale, but ChatTimeSuffixAt takes only the time. This is why the suffix
    // is the same in every row.
    QCOMPARE(TMainForm::LogLine(now, locale, QStringLiteral("x")), logLine);
    QCOMPARE(TMainForm::ChatTimeSuffixAt(now), suffix);
}

void TestLobby::userListCellsHintAndSorting()
{
    // A page without a parent and without a server: rows are fed straight into it, so this test
    // needs no network.
    TLobbyPage page(nullptr);
    // Room 10 against rooms 0 to 2 makes text order differ from number order; the status bytes
    // choose the icons and hint texts checked below.
    const struct { const char *id; const char *nick; int room; int stat; } users[] = {
        {"u1", "carol", 10, 0}, {"u2", "alice", 0, 1}, {"u3", "bob", 2, 4}, {"u4", "dave", 1, 3}};
    for (const auto &u : users) {
        TUserRow row;
        row.ID = u.id;
        row.Nick = u.nick;
        row.Room = u.room;
        row.Stat = quint8(u.stat);
        row.LoginTime = "12/15 10:00";
        page.AddUserRow(row);
    }
    QTreeWidget *list = page.lvUser;
    QCOMPARE(list->topLevelItemCount(), 4);
    // Before any header click, rows stay in arrival order, so carol comes first.
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("carol"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("10"));
    // Room 0 is shown as "ロビー" instead of a number.
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("ロビー"));
    // The status icon is the picture of the status byte.
    QCOMPARE(list->topLevelItem(2)->icon(0).pixmap(16, 16).toImage(), UserStatPixmap(4).toImage());
    // The hint joins its fields with CRLF, with an empty line before the login time. Status 4
    // reads "退席中".
    QCOMPARE(page.FindUserRow("u3")->Hint(),
             QStringLiteral("[ＩＤ] u3\r\n[所在] 2\r\n[状態] 退席中\r\n\r\n12/15 10:00ログイン"));
    TUserRow odd;
    odd.Stat = 0x83;   // top bit set: the text of 3
    QVERIFY(odd.Hint().contains(QStringLiteral("[状態] また～り中\r\n")));
    odd.Stat = 9;
    // A status byte with no text still writes the label and the line break.
    QVERIFY(odd.Hint().contains(QStringLiteral("[状態] \r\n")));

    // "所在" sorts the room numbers as text: 0, 1, 10, 2; the next click reverses.
    page.lvUserHeaderClick(1);
    // Trace of the text sort: "0" (u2), "1" (u4), "10" (u1), "2" (u3).
    QCOMPARE(page.ShownUserIDs(), (QList<QByteArray>{"u2", "u4", "u1", "u3"}));
    // The header's sort indicator moves to the clicked column.
    QCOMPARE(list->header()->sortIndicatorSection(), 1);
    page.lvUserHeaderClick(1);
    QCOMPARE(page.ShownUserIDs(), (QList<QByteArray>{"u3", "u1", "u4", "u2"}));
    // One direction for both columns: the third click sorts "ユーザー" ascending.
    page.lvUserHeaderClick(0);
    // Ascending by nickname gives alice (u2), bob (u3), carol (u1), dave (u4).
    QCOMPARE(page.ShownUserIDs(), (QList<QByteArray>{"u2", "u3", "u1", "u4"}));
    // A sorted list stays sorted when a nickname changes or a user arrives.
    page.FindUserRow("u4")->Nick = "aaron";
    page.RepaintUsers();
    QCOMPARE(page.ShownUserIDs().first(), QByteArray("u4"));
    TUserRow late;
    late.ID = "u5";
    late.Nick = "bea";
    page.AddUserRow(late);
    // "bea" is sorted in between alice and bob instead of being appended: aaron, alice, bea, bob,
    // carol.
    QCOMPARE(page.ShownUserIDs(), (QList<QByteArray>{"u4", "u2", "u5", "u3", "u1"}));
    // The arrival order is kept in the rows.
    QCOMPARE(page.UserRows().last().ID, QByteArray("u5"));
    QVERIFY(page.RemoveUserRow("u2"));
    // A second removal of the same ID finds nothing and returns false. The list goes from five
    // rows to four, not three.
    QVERIFY(!page.RemoveUserRow("u2"));
    QCOMPARE(list->topLevelItemCount(), 4);
}

void TestLobby::loginFillsUserListAndCaption()
{
    // env is local, so its server and forms end with this test.
    LobbyEnv env;
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &b = env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
    // Before login only "login" is on: the chat input and the status box are off.
    QVERIFY(a.ActLogin->isEnabled());
    QVERIFY(!a.ActLogOut->isEnabled());
    QVERIFY(!a.LobbyPage->edComment->isEnabled());
    QVERIFY(!a.LobbyPage->cmbStat->isEnabled());

    QVERIFY(LobbyEnv::login(a, 1));
    // The caption carries both the login ID and the nickname.
    QCOMPARE(a.windowTitle(), QStringLiteral("ザワメキβ [ID] alice - [Nickname] Alice"));
    QVERIFY(!a.LoginForm->isVisible());
    QVERIFY(!a.ActLogin->isEnabled());
    QVERIFY(a.ActLogOut->isEnabled());
    QVERIFY(!a.cmbAccounts->isEnabled());
    QVERIFY(a.LobbyPage->edComment->isEnabled());
    // The input is enabled empty after login, not with a prompt text in it.
    QVERIFY(a.LobbyPage->edComment->text().isEmpty());
    QVERIFY(a.LobbyPage->cmbStat->isEnabled());
    QCOMPARE(a.LobbyPage->cmbStat->currentText(), QStringLiteral("使用中"));
    // A successful login writes exactly one log line.
    QCOMPARE(LobbyEnv::logTexts(a), QStringList{QStringLiteral("ログイン成功")});
    // The login-info panel shows the user count in its title.
    QCOMPARE(a.LobbyPage->DPnlLoginInfo->windowTitle(), QStringLiteral("1 人がログイン中"));

    QVERIFY(LobbyEnv::login(b, 2));
    QCOMPARE(b.LobbyPage->DPnlLoginInfo->windowTitle(), QStringLiteral("2 人がログイン中"));
    // a hears of b only through the server, so the check polls for up to 5000 ms instead of
    // reading once.
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(a), 2, 5000);
    QCOMPARE(a.LobbyPage->DPnlLoginInfo->windowTitle(), QStringLiteral("2 人がログイン中"));
    // Bob is a's second row because unsorted rows keep arrival order.
    QCOMPARE(a.LobbyPage->lvUser->topLevelItem(1)->text(0), QStringLiteral("Bob"));
    QCOMPARE(a.LobbyPage->lvUser->topLevelItem(1)->text(1), QStringLiteral("ロビー"));

    TMainForm &c = env.newForm(QStringLiteral("carol"), QStringLiteral("Carol"));
    QVERIFY(LobbyEnv::login(c, 3));
    QTRY_COMPARE_WITH_TIMEOUT(a.LobbyPage->DPnlLoginInfo->windowTitle(), QStringLiteral("3 人がログイン中"), 5000);
    c.ActLogOut->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(a.LobbyPage->DPnlLoginInfo->windowTitle(), QStringLiteral("2 人がログイン中"), 5000);
    QCOMPARE(LobbyEnv::rows(a), 2);
    // FindUserRow looks rows up by login ID, so carol's row is gone after her logout.
    QVERIFY(!a.LobbyPage->FindUserRow("carol"));
    // Nothing in the whole exchange opens a dialog.
    QVERIFY(env.dialogs.calls.isEmpty());
}

void TestLobby::chatBothWaysWithTimeSuffix()
{
    LobbyEnv env;
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &b = env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
    QVERIFY(LobbyEnv::login(a, 1));
    QVERIFY(LobbyEnv::login(b, 2));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(a), 2, 5000);
    // Both show times; the clock reads 9:05 on 3 January.
    for (TMainForm *f : {&a, &b}) {
        f->Option->IncludeTime = true;
        // A fixed clock makes the suffix predictable. 9:05:30 gives " (1/3 9:05)" with the seconds
        // dropped.
        f->LobbyClock = [] { return QDateTime(QDate(2027, 1, 3), QTime(9, 5, 30)); };
    }

    LobbyEnv::say(a, QStringLiteral("こんにちは > みなさん"));
    // The sender's own line has no suffix, and a " > " inside the text is kept as typed. Sending
    // also clears the input.
    QCOMPARE(LobbyEnv::chat(a), QStringList{QStringLiteral("Alice > こんにちは > みなさん")});
    QVERIFY(a.LobbyPage->edComment->text().isEmpty());
    // Only the receiving side adds the time suffix.
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::chat(b),
                              QStringList{QStringLiteral("Alice > こんにちは > みなさん (1/3 9:05)")}, 5000);

    // Times are off on both sides from here, so lines arrive without a suffix.
    b.Option->IncludeTime = false;
    a.Option->IncludeTime = false;
    LobbyEnv::say(b, QStringLiteral("やあ"));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::chat(a).size(), 2, 5000);
    QCOMPARE(LobbyEnv::chat(a).last(), QStringLiteral("Bob > やあ"));

    // An empty line sends nothing.
    LobbyEnv::say(b, QString());
    LobbyEnv::say(b, QStringLiteral("end"));
    // a has three lines, the last one "end", so the empty say added nothing.
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::chat(a).size(), 3, 5000);
    QCOMPARE(LobbyEnv::chat(a).last(), QStringLiteral("Bob > end"));
    // Own lines never carry the suffix.
    QCOMPARE(LobbyEnv::chat(b).mid(1), (QStringList{"Bob > やあ", "Bob > end"}));

    // The input takes at most 255 bytes.
    QLineEdit *edit = a.LobbyPage->edComment;
    edit->clear();
    // 200 ASCII characters use 200 bytes.
    QTest::keyClicks(edit, QString(200, QLatin1Char('x')));
    // Each "あ" counts two bytes. 200 + 27×2 = 254, and a 28th would reach 256, over 255. The rest
    // of the 30 clicks are refused, and the last byte stays free rather than splitting a
    // character.
    for (int i = 0; i < 30; ++i)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("あ"), Qt::NoModifier);
    QCOMPARE(Sjis::byteLength(edit->text()), 254);
}

void TestLobby::blackListDropsChatOnly()
{
    LobbyEnv env;
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &b = env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
    TMainForm &c = env.newForm(QStringLiteral("carol"), QStringLiteral("Carol"));
    QVERIFY(LobbyEnv::login(a, 1));
    QVERIFY(LobbyEnv::login(b, 2));
    QVERIFY(LobbyEnv::login(c, 3));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(b), 3, 5000);
    // With the comment check on and another program in front, each chat line shown by b flashes
    // b's window. The flash count below therefore tells which lines b showed.
    b.LobbyPage->btnCommentCheck->setChecked(true);
    env.platform.active = nullptr;   // another program is in front

    QVERIFY(LobbyEnv::selectUser(b, "alice"));
    b.actAddBlackList->trigger();
    b.actAddBlackList->trigger();   // already listed: unchanged
    // The black list stores the login ID, not the nickname.
    QCOMPARE(b.BlackList.ids(), QList<QByteArray>{"alice"});
    QCOMPARE(b.LobbyPage->lvBlackList->topLevelItemCount(), 1);
    QCOMPARE(b.LobbyPage->lvBlackList->topLevelItem(0)->text(0), QStringLiteral("alice"));

    LobbyEnv::say(a, QStringLiteral("from alice"));
    LobbyEnv::say(c, QStringLiteral("from carol"));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::chat(a).size(), 2, 5000);   // carol's line reached everybody
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::chat(b).size(), 1, 5000);
    // b drops alice's line but still shows carol's.
    QCOMPARE(LobbyEnv::chat(b), QStringList{QStringLiteral("Carol > from carol")});
    // Only carol's line flashed.
    QCOMPARE(env.platform.flashed.size(), 1);
    QCOMPARE(env.platform.flashed.first(), static_cast<QWidget *>(&b));

    // A listed user still comes and goes in the user list.
    QVERIFY(b.LobbyPage->FindUserRow("alice"));
    a.ActLogOut->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!b.LobbyPage->FindUserRow("alice"), 5000);
    QVERIFY(LobbyEnv::login(a, 3));
    QTRY_VERIFY_WITH_TIMEOUT(b.LobbyPage->FindUserRow("alice"), 5000);
}

void TestLobby::blackListPanel()
{
    // The file is written before FormCreate so that creating the form loads it; the other order
    // would start with an empty list.
    ShellFolder folder;
    folder.write(QStringLiteral("BlackList.txt"), QStringLiteral("spam\nspam\negg\n"));
    FakeDialogs dialogs;
    FakePlatform platform;
    TMainForm form;
    form.FormCreate();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *list = form.LobbyPage->lvBlackList;
    // Rows loaded from the file are taken as they are, duplicates included.
    QCOMPARE(list->topLevelItemCount(), 3);
    QVERIFY(!form.LobbyPage->DPnlBlackList->isVisibleTo(form.LobbyPage));
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("ID"));

    // "削除" needs a selected row; "全て削除" is always there.
    Q_EMIT form.PMnBlackList->aboutToShow();
    QVERIFY(!form.mnDelBLItem->isEnabled());
    QVERIFY(form.mnDelBLAll->isEnabled());
    list->topLevelItem(1)->setSelected(true);
    Q_EMIT form.PMnBlackList->aboutToShow();
    QVERIFY(form.mnDelBLItem->isEnabled());
    // Row 1 is one of the two "spam" entries. Deleting it leaves one "spam" and "egg".
    form.mnDelBLItem->trigger();
    QCOMPARE(form.BlackList.ids(), (QList<QByteArray>{"spam", "egg"}));
    QCOMPARE(list->topLevelItemCount(), 2);

    // Clearing asks; No keeps every row.
    dialogs.answers << Dialogs::No;
    form.mnDelBLAll->trigger();
    // The clearing question is asked once per trigger. Queued answers are used in order: No first,
    // then Yes.
    QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("ブラックリストをクリアしても良いですか？")});
    QCOMPARE(dialogs.calls.last().buttons, Dialogs::Buttons(Dialogs::Yes | Dialogs::No));
    QCOMPARE(list->topLevelItemCount(), 2);
    dialogs.answers << Dialogs::Yes;
    form.mnDelBLAll->trigger();
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(form.BlackList.ids().isEmpty());

    // The menu item shows and hides the panel, and follows it.
    form.mnBlackList->trigger();
    QVERIFY(form.mnBlackList->isChecked());
    QVERIFY(form.LobbyPage->DPnlBlackList->isVisibleTo(form.LobbyPage));
    // Closing the panel by itself unchecks the menu item.
    form.LobbyPage->DPnlBlackList->close();
    QVERIFY(!form.mnBlackList->isChecked());
}

void TestLobby::ownStatusShowsAtOnce()
{
    LobbyEnv env;
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &b = env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
    QVERIFY(LobbyEnv::login(a, 1));
    QVERIFY(LobbyEnv::login(b, 2));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(a), 2, 5000);

    QComboBox *box = a.LobbyPage->cmbStat;
    // The box's item at index 2 uses the same picture as status byte 2.
    QCOMPARE(box->itemIcon(2).pixmap(16, 16).toImage(), UserStatPixmap(2).toImage());
    // setCurrentIndex does not emit activated, which is the user's signal. The test therefore
    // emits it by hand to act as a user pick.
    box->setCurrentIndex(2);
    Q_EMIT box->activated(2);   // the user picks "休憩中"
    // Shown before the server's echo arrives.
    QCOMPARE(a.LobbyPage->FindUserRow("alice")->Stat, quint8(2));
    QCOMPARE(a.LobbyPage->lvUser->topLevelItem(0)->icon(0).pixmap(16, 16).toImage(), UserStatPixmap(2).toImage());
    // The other client sees the change only after the server relays it.
    QTRY_COMPARE_WITH_TIMEOUT(b.LobbyPage->FindUserRow("alice")->Stat, quint8(2), 5000);

    // A room change shows in "所在".
    TRoomRecord room;
    room.Room = 7;
    room.Leader = "bob";
    room.Name = "r";
    room.MaxMembers = 4;
    // Bob creating room 7 moves him there in a's list, where the room shows as the number "7".
    b.ZWClient->CreateRoom(room);
    QTRY_COMPARE_WITH_TIMEOUT(a.LobbyPage->FindUserRow("bob")->Room, 7, 5000);
    QCOMPARE(a.LobbyPage->lvUser->topLevelItem(1)->text(1), QStringLiteral("7"));
}

void TestLobby::userActionsAndCopyNick()
{
    LobbyEnv env;
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &b = env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
    QVERIFY(LobbyEnv::login(a, 1));
    QVERIFY(LobbyEnv::login(b, 2));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(a), 2, 5000);

    QStringList texts;
    for (QAction *act : a.PMnLvUsers->actions())
        texts << (act->isSeparator() ? QStringLiteral("-") : act->text());
    QCOMPARE(texts, (QStringList{"メッセージを送信", "ファイルを送信", "ユーザー名をコピー", "-",
                                 "ブラックリストに入れる", "プロフィールを見る"}));

    // Each call emits aboutToShow so the menu refreshes, then counts the enabled actions that are
    // not separators.
    auto enabled = [&] {
        Q_EMIT a.PMnLvUsers->aboutToShow();
        int on = 0;
        for (QAction *act : a.PMnLvUsers->actions())
            on += !act->isSeparator() && act->isEnabled();
        return on;
    };
    a.LobbyPage->lvUser->clearSelection();
    QCOMPARE(enabled(), 0);
    QVERIFY(LobbyEnv::selectUser(a, "alice"));   // oneself
    // With oneself selected, every action is off, the same as with nothing selected.
    QCOMPARE(enabled(), 0);
    QVERIFY(LobbyEnv::selectUser(a, "bob"));
    // With another user selected, all five actions are on.
    QCOMPARE(enabled(), 5);

    QGuiApplication::clipboard()->clear();
    a.actCopyNick->trigger();
    // The copy takes the nickname "Bob", not the ID "bob".
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Bob"));
}

void TestLobby::nicknameAcceptedAndRefused()
{
    LobbyEnv env;
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &b = env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
    QVERIFY(LobbyEnv::login(a, 1));
    QVERIFY(LobbyEnv::login(b, 2));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(a), 2, 5000);

    // Accepted: "変更" waits for the server's answer.
    a.edNickname->setText(QStringLiteral("Alicia"));
    a.btnChangeNick->click();
    // The button goes off at once on click and comes back only when the server answers.
    QVERIFY(!a.btnChangeNick->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(a.btnChangeNick->isEnabled(), 5000);
    QCOMPARE(a.windowTitle(), QStringLiteral("ザワメキβ [ID] alice - [Nickname] Alicia"));
    QCOMPARE(a.Option->Nickname, QStringLiteral("Alicia"));
    // Other clients see the new nickname after the server relays it.
    QTRY_COMPARE_WITH_TIMEOUT(b.LobbyPage->FindUserRow("alice")->NickText(), QStringLiteral("Alicia"), 5000);
    QCOMPARE(b.LobbyPage->lvUser->topLevelItem(0)->text(0), QStringLiteral("Alicia"));

    // Refused: the nickname of another user; Enter in the box.
    a.edNickname->setText(QStringLiteral("Bob"));
    QTest::keyClick(a.edNickname, Qt::Key_Return);
    // Enter in the box acts like the button: it sends and disables it.
    QVERIFY(!a.btnChangeNick->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(env.dialogs.messageTexts(),
                              QStringList{QStringLiteral("Bob というニックネームは他の人が使っています")}, 5000);
    QCOMPARE(env.dialogs.calls.last().icon, Dialogs::Warning);
    // After a refusal, the box goes back to the last accepted nickname.
    QCOMPARE(a.edNickname->text(), QStringLiteral("Alicia"));
    QVERIFY(a.btnChangeNick->isEnabled());
    QCOMPARE(a.Option->Nickname, QStringLiteral("Alicia"));

    // The own nickname again, or one that the client makes equal to it, sends nothing.
    a.edNickname->setText(QStringLiteral(" Alicia "));
    a.btnChangeNick->click();
    // The button stays enabled right after the click, unlike the accepted case above, so no
    // request was sent.
    QVERIFY(a.btnChangeNick->isEnabled());
}

void TestLobby::nicknameTooLongAndBlank()
{
    LobbyEnv env;
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &b = env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
    QVERIFY(LobbyEnv::login(a, 1));
    QVERIFY(LobbyEnv::login(b, 2));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(a), 2, 5000);

    // Typing stops at 30 bytes.
    a.edNickname->clear();
    QTest::keyClicks(a.edNickname, QString(35, QLatin1Char('n')));
    // 35 ASCII characters typed, and only 30 of them (30 bytes) were kept.
    QCOMPARE(a.edNickname->text().size(), 30);

    // A longer text (as an account may hold) is cut with a warning; a
    // double-byte character is not split.
    const QString longNick = QStringLiteral("ながいながいながいながいながいニック");   // 36 bytes
    a.edNickname->setText(longNick);
    a.btnChangeNick->click();
    QCOMPARE(env.dialogs.messageTexts(), QStringList{QStringLiteral("ニックネームが長すぎるので途中でカットされます")});
    QCOMPARE(a.edNickname->text(), longNick.left(15));
    QTRY_COMPARE_WITH_TIMEOUT(b.LobbyPage->FindUserRow("alice")->NickText(), longNick.left(15), 5000);

    // A blank nickname: the client's error is shown and "変更" stays enabled.
    a.edNickname->setText(QStringLiteral("　 "));
    a.btnChangeNick->click();
    QCOMPARE(env.dialogs.messageTexts().last(),
             QStringLiteral("不正なニックネームです\r\n\r\n※空白のみのニックネームには出来ません"));
    // This client-side error uses Critical, while a refusal by the server used Warning.
    QCOMPARE(env.dialogs.calls.last().icon, Dialogs::Critical);
    QVERIFY(a.btnChangeNick->isEnabled());

    // While not logged in only the next login's nickname changes.
    b.ActLogOut->trigger();
    b.edNickname->setText(QStringLiteral("Robert"));
    b.btnChangeNick->click();
    // Offline, the option changes at once, and no server answer is awaited.
    QCOMPARE(b.Option->Nickname, QStringLiteral("Robert"));
    QVERIFY(LobbyEnv::login(b, 2));
    // The next login sends the nickname that was changed offline.
    QCOMPARE(b.ZWClient->Nick(), QByteArray("Robert"));
}

void TestLobby::loginErrors_data()
{
    // sameID logs the second form in with alice's ID while she is still on. Otherwise the second
    // form is pointed at a port with no server.
    QTest::addColumn<bool>("sameID");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("200 same ID") << true << "同じIDの人が既にログインしています" << int(Dialogs::Warning);
    QTest::newRow("255 no server") << false << "ロビーサーバに接続できませんでした" << int(Dialogs::Critical);
}

void TestLobby::loginErrors()
{
    QFETCH(bool, sameID);
    QFETCH(QString, text);
    QFETCH(int, icon);
    LobbyEnv env;
    TMainForm &first = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    QVERIFY(LobbyEnv::login(first, 1));
    TMainForm &second = env.newForm(sameID ? QStringLiteral("alice") : QStringLiteral("zed"), QStringLiteral("Z"));
    if (!sameID) {
        // A port nobody listens on.
        QTcpServer probe;
        // The test takes a free local port, reads its number, then closes it, so that nothing
        // listens there when the form connects.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        second.Option->ServerPort = probe.serverPort();
        probe.close();
    }
    second.ActLogin->trigger();   // returns when the wait window has closed
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::logTexts(second),
                              (QStringList{"エラー: ログインに失敗しました", "サーバから切断されました"}), 10000);
    QCOMPARE(env.dialogs.messageTexts(), QStringList{text});
    // The icon is kept as int in the table, so the enum is cast before comparing.
    QCOMPARE(int(env.dialogs.calls.first().icon), icon);
    QVERIFY(!second.LoginForm->isVisible());
    QVERIFY(!second.ZWClient->LoggedIn());
    QVERIFY(second.ActLogin->isEnabled());
    // After a failed login the caption is back to the bare title, with no ID or nickname.
    QCOMPARE(second.windowTitle(), QStringLiteral("ザワメキβ"));
}

void TestLobby::loginNeedsValues()
{
    LobbyEnv env;
    // The empty third value is enough to stop the login before any connection.
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"), QString());
    a.ActLogin->trigger();
    QCOMPARE(env.dialogs.messageTexts(),
             QStringList{QStringLiteral("ロビーサーバまたはユーザー名、パスワードを設定してください")});
    QCOMPARE(a.ZWClient->State(), TZWClient::csClosed);
    // Nothing is logged because no connection was tried.
    QVERIFY(a.LogPage->Lines().isEmpty());
}

void TestLobby::cancelWhileConnecting()
{
    LobbyEnv env;
    // A server that accepts but never greets.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    a.Option->ServerPort = silent.serverPort();
    bool cancelled = false;
    // ActLogin blocks until the wait window closes, so this timer works inside that wait. It
    // clicks cancel once, when the window is up and the server has accepted the socket but sent
    // nothing.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (a.LoginForm->isVisible() && silent.hasPendingConnections() && !cancelled) {
            cancelled = true;
            QTest::mouseClick(a.LoginForm->btnCancel, Qt::LeftButton);
        }
    });
    poll.start();
    a.ActLogin->trigger();
    poll.stop();
    // The flag shows that the cancel happened during the login and not after it.
    QVERIFY(cancelled);
    QVERIFY(!a.LoginForm->isVisible());
    // A cancel is reported like a failed connection, with the same dialog and log lines.
    QCOMPARE(env.dialogs.messageTexts(), QStringList{QStringLiteral("ロビーサーバに接続できませんでした")});
    QCOMPARE(LobbyEnv::logTexts(a), (QStringList{"エラー: ログインに失敗しました", "サーバから切断されました"}));
    QCOMPARE(a.ZWClient->State(), TZWClient::csClosed);
}

void TestLobby::greetingLineAndWindow()
{
    LobbyEnv env;
    // "\\n" in the source puts a backslash and an "n" into the text. The greeting is split into
    // lines there.
    env.server->SetLoginMsg(Sjis::encode(QStringLiteral("ようこそ\\n二行目 http://example.com/")));
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    QVERIFY(LobbyEnv::login(a, 1));
    // The lobby panel shows only the first line of the greeting; the window holds all of them.
    QTRY_COMPARE_WITH_TIMEOUT(a.LobbyPage->REditSvrMsg->lines(), QStringList{QStringLiteral("ようこそ")}, 5000);
    QCOMPARE(a.LoginMsgForm->View->lines(), (QStringList{"ようこそ", "二行目 http://example.com/"}));
    QCOMPARE(a.LoginMsgForm->windowTitle(), QStringLiteral("サーバメッセージ"));
    // The greeting window stays hidden until the lobby's greeting line is clicked.
    QVERIFY(!a.LoginMsgForm->isVisible());
    QTest::mouseClick(a.LobbyPage->REditSvrMsg->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(a.LoginMsgForm->isVisible());
}

void TestLobby::disconnectionResetsControls()
{
    LobbyEnv env;
    TMainForm &a = env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &b = env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
    // A greeting is set so that the later check can see it cleared.
    env.server->SetLoginMsg("hello");
    QVERIFY(LobbyEnv::login(a, 1));
    QVERIFY(LobbyEnv::login(b, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!a.LobbyPage->REditSvrMsg->lines().isEmpty(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(a), 2, 5000);
    // A status is chosen before the disconnection, so the reset to no selection can be seen.
    a.LobbyPage->cmbStat->setCurrentIndex(3);
    Q_EMIT a.LobbyPage->cmbStat->activated(3);
    QVERIFY(LobbyEnv::selectUser(a, "bob"));
    a.actSendMessage->trigger();
    // Opening a private message to bob creates one entry, which the disconnection must remove.
    QCOMPARE(a.PrvMsg->Count(), 1);

    env.server->Stop();   // the server goes away
    QTRY_VERIFY_WITH_TIMEOUT(!a.ZWClient->LoggedIn(), 5000);
    QCOMPARE(a.windowTitle(), QStringLiteral("ザワメキβ"));
    QVERIFY(!a.LobbyPage->edComment->isEnabled());
    // The prompt is put back as the input's real text, not as a placeholder.
    QCOMPARE(a.LobbyPage->edComment->text(), QStringLiteral("ここに発言を入れてください"));
    QCOMPARE(LobbyEnv::rows(a), 0);
    QCOMPARE(a.LobbyPage->lvUser->topLevelItemCount(), 0);
    QCOMPARE(a.PrvMsg->Count(), 0);
    QVERIFY(a.LobbyPage->REditSvrMsg->lines().isEmpty());
    // Index -1 means the status box has no selection.
    QCOMPARE(a.LobbyPage->cmbStat->currentIndex(), -1);
    QVERIFY(!a.LobbyPage->cmbStat->isEnabled());
    QVERIFY(a.LobbyPage->DPnlLoginInfo->windowTitle().isEmpty());
    QVERIFY(a.cmbAccounts->isEnabled());
    QVERIFY(a.ActLogin->isEnabled());
    QVERIFY(!a.ActLogOut->isEnabled());
    QCOMPARE(LobbyEnv::logTexts(a).last(), QStringLiteral("サーバから切断されました"));
    // A disconnection by the server opens no dialog; it is only logged.
    QVERIFY(env.dialogs.calls.isEmpty());
}

// QTEST_MAIN supplies main(), creates the application and runs the slots. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLobby)
#include "tst_lobby.moc"

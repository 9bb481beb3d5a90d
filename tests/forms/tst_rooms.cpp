// Rooms through real main windows and a real lobby server: the room list,
// opening a room from a vacant row, entering with a password, the room
// window's members, chat, leader, kick, settings and leaving, and the
// warnings of the room notifications.
#include "BitmapButton.h"
#include "ConfigRoomForm.h"
#include "RoomForm.h"
#include "RoomListView.h"
#include "support_lobby.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {
// Finds the first block whose text equals line and returns the foreground colour of its first
// fragment. If no block matches, or the block has no fragments, it returns an invalid QColor,
// which fails any comparison with a real colour. Fragments after the first are not checked.
QColor lineColour(TRKRichEdit *view, const QString &line)
{
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        if (b.text() == line) {
            auto it = b.begin();
            return it.atEnd() ? QColor() : it.fragment().charFormat().foreground().color();
        }
    return {};
}

// The theme colours while a test runs, put back afterwards.
struct ThemeColours {
    // This default member initializer runs before the constructor body, so the saved copy holds
    // the colours from before the test.
    TThemeColors saved = ThemeColor();
    ThemeColours()
    {
        ThemeColor() = TThemeColors::defaults();
        // Own lines (200,0,0) and others' lines (0,0,200) get distinct colours so the chat checks
        // can tell who a line came from.
        ThemeColor()[tcChatSelf] = QColor(200, 0, 0);
        ThemeColor()[tcChatOther] = QColor(0, 0, 200);
    }
    // Restores the colours saved at construction.
    ~ThemeColours() { ThemeColor() = saved; }
};

// Every helper that takes a room number uses the 1-based number shown in the list. Model rows are
// number - 1, so room 12 is index(11, ...).
struct RoomsEnv : LobbyEnv {
    // A main window with its start windows, logged in.
    TMainForm &join(const QString &id, const QString &nick)
    {
        TMainForm &form = newForm(id, nick);
        form.CreateStartWindows({});
        // users is read after newForm, so it is the row count that every form's user list must
        // reach.
        const int users = int(forms.size());
        if (!login(form, users))
            qWarning("login of %s failed", qPrintable(id));
        // Everyone else knows the new user too.
        for (auto &other : forms)
            QTest::qWaitFor([&] { return rows(*other) == users; }, 5000);
        return form;
    }

    static TRoomListModel *rooms(TMainForm &form) { return form.lvRooms->Model(); }
    // As the tests read them, column 0 is the number, 1 the name or "[空室]", 2 "members/max" such
    // as "1/8", and 3 the explanation.
    static QString cell(TMainForm &form, int number, int column)
    {
        return rooms(form)->index(number - 1, column).data().toString();
    }
    static QString hint(TMainForm &form, int number)
    {
        // The tooltip lists the members as "[入室者] Alice; Bob; ", each followed by "; ". It is
        // empty for a vacant row.
        return rooms(form)->index(number - 1, 0).data(Qt::ToolTipRole).toString();
    }
    static void selectRoom(TMainForm &form, int number)
    {
        // lvRoomsDblClick acts on the current index, so selecting the row first decides which room
        // it opens.
        form.lvRooms->setCurrentIndex(rooms(form)->index(number - 1, 0));
    }
    static QStringList members(TMainForm &form)
    {
        QStringList out;
        QTreeWidget *list = form.RoomForm->lvMembers;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
    // The leader's row is the one drawn in bold.
    static QStringList boldMembers(TMainForm &form)
    {
        QStringList out;
        QTreeWidget *list = form.RoomForm->lvMembers;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->font(0).bold())
                out << list->topLevelItem(i)->text(0);
        return out;
    }
    static QStringList roomChat(TMainForm &form) { return form.RoomForm->REditChat->lines(); }
    // Returns false and leaves the selection alone when no row has that nickname.
    static bool selectMember(TMainForm &form, const QString &nick)
    {
        QTreeWidget *list = form.RoomForm->lvMembers;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == nick) {
                list->setCurrentItem(list->topLevelItem(i));
                return true;
            }
        return false;
    }

    // Answers the next showing of the form's room settings dialog: `fill`
    // changes the fields, then OK (or キャンセル) is clicked.
    static void answerSettings(TMainForm &form, const std::function<void(TConfigRoomForm &)> &fill, bool ok = true,
                               bool *opened = nullptr)
    {
        // Call this before the action that shows the dialog. The zero timer fires only when an
        // event loop runs. The tests read opened as true right after lvRoomsDblClick returns, so
        // the dialog runs that loop while it is shown, and the click comes from inside it. If the
        // timer fires while the dialog is hidden, as after qWait(0) in
        // doubleClickWhileInRoomDoesNothing, nothing is filled and opened becomes false.
        TConfigRoomForm *dialog = form.ConfigRoomForm.get();
        QTimer::singleShot(0, dialog, [dialog, fill, ok, opened] {
            if (opened)
                *opened = dialog->isVisible();
            if (!dialog->isVisible())
                return;
            if (fill)
                fill(*dialog);
            (ok ? dialog->btnOK : dialog->btnCancel)->click();
        });
    }

    // Opens room `number` from the form's room list and waits until the window shows it.
    static bool createRoom(TMainForm &form, int number, const QString &name, int max, const QString &password,
                           const QString &greeting = QStringLiteral("ようこそ"))
    {
        // The fill lambda captures name, max and password by reference. This works only because
        // the timer fires inside lvRoomsDblClick, while createRoom's arguments still exist. An
        // empty password unticks GBoxPass.
        answerSettings(form, [&](TConfigRoomForm &d) {
            d.cmbRoomName->setEditText(name);
            d.edExplanation->setText(QStringLiteral("説明 ") + name);
            d.edMessage->setText(greeting);
            d.edMaxEnter->setValue(max);
            d.GBoxPass->setChecked(!password.isEmpty());
            d.edPassword->setText(password);
        });
        selectRoom(form, number);
        form.lvRoomsDblClick();
        // One member means only the creator is in the room.
        return QTest::qWaitFor([&] { return form.RoomForm->isVisible() && members(form).size() == 1; }, 5000);
    }

    // Enters room `number` (answering the password box when asked).
    bool enterRoom(TMainForm &form, int number, const QString &password = QString())
    {
        // The queued answer is what the faked password box returns. Without a password nothing is
        // queued.
        if (!password.isEmpty())
            dialogs.inputs << password;
        selectRoom(form, number);
        form.lvRoomsDblClick();
        // More than one member means the window shows the room with the others in it.
        return QTest::qWaitFor([&] { return form.RoomForm->isVisible() && members(form).size() > 1; }, 5000);
    }

    // Waits until the server has handled everything the form sent before:
    // a status change is echoed to its sender after the earlier requests.
    static bool flush(TMainForm &form)
    {
        // The new status always differs from the current one: 2 becomes 3, anything else becomes
        // 2. So seeing it in the form's own user record cannot be a stale match.
        const quint8 stat = form.ZWClient->OwnStat() == 2 ? 3 : 2;
        form.ZWClient->SetStat(stat);
        const TUserRow *row = nullptr;
        return QTest::qWaitFor([&] {
            row = form.LobbyPage->FindUserRow(form.ZWClient->ID());
            const TUser *user = form.ZWClient->FindUser(form.ZWClient->ID());
            return row && user && user->Stat == stat;
        }, 5000);
    }

    // Alice opens room 12 (password "pw"), Bob and Carol enter it.
    bool roomOfThree(TMainForm *&alice, TMainForm *&bob, TMainForm *&carol)
    {
        alice = &join(QStringLiteral("alice"), QStringLiteral("Alice"));
        bob = &join(QStringLiteral("bob"), QStringLiteral("Bob"));
        carol = &join(QStringLiteral("carol"), QStringLiteral("Carol"));
        // Bob and Carol must see "1/8" before entering. A row their list still shows as vacant
        // would open the settings dialog instead of the password box, as roomTakenFirstWarns
        // shows.
        if (!createRoom(*alice, 12, QStringLiteral("対戦"), 8, QStringLiteral("pw")))
            return false;
        if (!QTest::qWaitFor([&] { return cell(*bob, 12, 2) == QLatin1String("1/8") && cell(*carol, 12, 2) == QLatin1String("1/8"); }, 5000))
            return false;
        if (!enterRoom(*bob, 12, QStringLiteral("pw")))
            return false;
        if (!enterRoom(*carol, 12, QStringLiteral("pw")))
            return false;
        // The out pointers are set before any step can fail, so callers get the forms even when
        // this returns false.
        return QTest::qWaitFor([&] {
            return members(*alice).size() == 3 && members(*bob).size() == 3 && members(*carol).size() == 3;
        }, 5000);
    }
};
}  // namespace

class TestRooms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listAfterLoginAndLogout();
    void createRoomFromVacantRow();
    void cancelledSettingsSendNothing();
    void enterRoomWithPassword_data();
    void enterRoomWithPassword();
    void roomChat_data();
    void roomChat();
    void memberMenuLeaderItems_data();
    void memberMenuLeaderItems();
    void leaderHandOver();
    void kick_data();
    void kick();
    void loweredMaximumIsRaisedToMembers();
    void lastMemberLeavesRowVacant();
    void roomTakenFirstWarns();
    void doubleClickWhileInRoomDoesNothing();
    void nicknameChangeRenamesMember();
};

// After login the list has 100 rows, all vacant: "[空室]" in grey, "0/0" and no tooltip. Logging out
// empties the model and clears the room window.
void TestRooms::listAfterLoginAndLogout()
{
    RoomsEnv env;
    TMainForm &alice = env.join(QStringLiteral("alice"), QStringLiteral("Alice"));
    QCOMPARE(RoomsEnv::rooms(alice)->rowCount(), 100);
    for (int n : {1, 50, 100}) {
        QCOMPARE(RoomsEnv::cell(alice, n, 0), QString::number(n));
        QCOMPARE(RoomsEnv::cell(alice, n, 1), QStringLiteral("[空室]"));
        QCOMPARE(RoomsEnv::cell(alice, n, 2), QStringLiteral("0/0"));
        QCOMPARE(RoomsEnv::rooms(alice)->index(n - 1, 1).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(128, 128, 128));
        QVERIFY(RoomsEnv::hint(alice, n).isEmpty());
    }
    QVERIFY(alice.RoomForm->edComment->isEnabled());
    // An empty password and a maximum of 4 open room 3 with no password, shown as "1/4".
    QVERIFY(RoomsEnv::createRoom(alice, 3, QStringLiteral("部屋"), 4, QString()));

    // A later login gets the open room with the initial messages.
    TMainForm &bob = env.join(QStringLiteral("bob"), QStringLiteral("Bob"));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(bob, 3, 1), QStringLiteral("部屋"), 5000);
    QCOMPARE(RoomsEnv::cell(bob, 3, 2), QStringLiteral("1/4"));
    QCOMPARE(RoomsEnv::cell(bob, 3, 3), QStringLiteral("説明 部屋"));

    // The end of the connection empties the list and closes the room window.
    alice.ActLogOut->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!alice.ZWClient->LoggedIn(), 5000);
    QCOMPARE(RoomsEnv::rooms(alice)->rowCount(), 0);
    QVERIFY(!alice.RoomForm->isVisible());
    QVERIFY(!alice.RoomForm->edComment->isEnabled());
    QVERIFY(RoomsEnv::roomChat(alice).isEmpty());
    // Bob sees the room close with its last member gone.
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(bob, 3, 1), QStringLiteral("[空室]"), 5000);
}

void TestRooms::createRoomFromVacantRow()
{
    RoomsEnv env;
    TMainForm &alice = env.join(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &bob = env.join(QStringLiteral("bob"), QStringLiteral("Bob"));
    // Real mouse events need the window shown and exposed.
    alice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&alice));

    // A real double click on row 12.
    RoomsEnv::answerSettings(alice, [](TConfigRoomForm &d) {
        d.cmbRoomName->setEditText(QStringLiteral("対戦"));
        d.edExplanation->setText(QStringLiteral("初心者歓迎"));
        d.edMessage->setText(QStringLiteral("ようこそ"));
        d.edMaxEnter->setValue(8);
        d.GBoxPass->setChecked(true);
        d.edPassword->setText(QStringLiteral("pw"));
    });
    QAbstractItemView *list = alice.lvRooms;
    // Row 11 is room 12. The single click makes it the current row before the double-click event.
    list->scrollTo(RoomsEnv::rooms(alice)->index(11, 0));
    const QPoint at = list->visualRect(RoomsEnv::rooms(alice)->index(11, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

    TRoomForm *room = alice.RoomForm.get();
    QTRY_VERIFY_WITH_TIMEOUT(room->isVisible() && RoomsEnv::members(alice).size() == 1, 5000);
    // Leader holds the user ID "alice", not the nickname "Alice".
    QTRY_COMPARE_WITH_TIMEOUT(room->Room().Leader, QByteArray("alice"), 5000);
    QCOMPARE(room->windowTitle(), QStringLiteral("12: 対戦"));
    QCOMPARE(room->stRoomName->text(), QStringLiteral("対戦"));
    QVERIFY(room->btnConfigRoom->isEnabled());
    QCOMPARE(RoomsEnv::members(alice), QStringList{QStringLiteral("Alice")});
    QCOMPARE(RoomsEnv::boldMembers(alice), QStringList{QStringLiteral("Alice")});
    // The greeting, in grey; no entry line for the creator.
    QCOMPARE(RoomsEnv::roomChat(alice), QStringList{QStringLiteral("ようこそ")});
    QCOMPARE(lineColour(room->REditChat, QStringLiteral("ようこそ")), QColor(128, 128, 128));
    QVERIFY(alice.ZWClient->InRoom());
    // The room name used is added to the dialog's name history.
    QCOMPARE(alice.ConfigRoomForm->HistoryNames(), QStringList{QStringLiteral("対戦")});

    // The record that went out.
    QCOMPARE(room->Room().Room, 12);
    // The explanation is stored as Sjis::encode bytes, not as a QString.
    QCOMPARE(room->Room().Explanation, Sjis::encode(QStringLiteral("初心者歓迎")));
    QCOMPARE(room->Room().MaxMembers, 8);
    QCOMPARE(room->Room().Password, QByteArray("pw"));

    // Bob's list shows the open room.
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(bob, 12, 1), QStringLiteral("対戦"), 5000);
    QCOMPARE(RoomsEnv::cell(bob, 12, 2), QStringLiteral("1/8"));
    QCOMPARE(RoomsEnv::cell(bob, 12, 3), QStringLiteral("初心者歓迎"));
    // Row() takes the room number itself, unlike index(). An occupied row has no ForegroundRole
    // value, while vacant rows are grey.
    QVERIFY(RoomsEnv::rooms(bob)->Row(12)->Password);
    QVERIFY(!RoomsEnv::rooms(bob)->index(11, 1).data(Qt::ForegroundRole).isValid());
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::hint(bob, 12), QStringLiteral("[入室者] Alice; "), 5000);
}

void TestRooms::cancelledSettingsSendNothing()
{
    RoomsEnv env;
    TMainForm &alice = env.join(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &bob = env.join(QStringLiteral("bob"), QStringLiteral("Bob"));
    bool opened = false;
    // ok is false, so キャンセル is clicked after the name is changed. opened proves the dialog was
    // really shown.
    RoomsEnv::answerSettings(alice, [](TConfigRoomForm &d) { d.cmbRoomName->setEditText(QStringLiteral("x")); },
                             false, &opened);
    RoomsEnv::selectRoom(alice, 7);
    alice.lvRoomsDblClick();
    QVERIFY(opened);
    // The flush lets anything sent by mistake reach the server before the negative checks.
    QVERIFY(RoomsEnv::flush(alice));
    QVERIFY(!alice.ZWClient->InRoom());
    QVERIFY(!alice.RoomForm->isVisible());
    QCOMPARE(RoomsEnv::cell(bob, 7, 1), QStringLiteral("[空室]"));
    // A cancelled dialog adds nothing to the name history.
    QVERIFY(alice.ConfigRoomForm->HistoryNames().isEmpty());
}

void TestRooms::enterRoomWithPassword_data()
{
    // An empty answer queues nothing in dialogs.inputs, which this test treats as cancelling the
    // box.
    QTest::addColumn<QString>("answer");   // empty: the box is cancelled
    QTest::addColumn<bool>("entered");
    QTest::newRow("right password") << "pw" << true;
    QTest::newRow("wrong password") << "px" << false;
    QTest::newRow("box cancelled") << "" << false;
}

void TestRooms::enterRoomWithPassword()
{
    QFETCH(QString, answer);
    QFETCH(bool, entered);
    RoomsEnv env;
    TMainForm &alice = env.join(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &bob = env.join(QStringLiteral("bob"), QStringLiteral("Bob"));
    alice.Option->EventSound[seRoomEnter] = {QStringLiteral("/sounds/enter.wav"), true};
    QVERIFY(RoomsEnv::createRoom(alice, 12, QStringLiteral("対戦"), 8, QStringLiteral("pw")));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(bob, 12, 2), QStringLiteral("1/8"), 5000);
    // The sounds list is cleared after the room opens, so only sounds caused by Bob's entry are
    // counted.
    env.platform.sounds.clear();

    if (!answer.isEmpty())
        env.dialogs.inputs << answer;
    RoomsEnv::selectRoom(bob, 12);
    bob.lvRoomsDblClick();

    // Exactly one box opens: an input box in password mode, with an empty default value.
    QCOMPARE(env.dialogs.calls.size(), 1);
    QCOMPARE(env.dialogs.calls[0].kind, QStringLiteral("input"));
    QCOMPARE(env.dialogs.calls[0].title, QStringLiteral("入室認証"));
    QCOMPARE(env.dialogs.calls[0].text, QStringLiteral("部屋のパスワードを入れてください"));
    QCOMPARE(env.dialogs.calls[0].value, QString());
    QVERIFY(env.dialogs.calls[0].password);

    if (!entered) {
        // The flush makes sure a wrongly accepted entry would already be visible.
        QVERIFY(RoomsEnv::flush(bob));
        QVERIFY(!bob.ZWClient->InRoom());
        QVERIFY(!bob.RoomForm->isVisible());
        QCOMPARE(RoomsEnv::members(alice), QStringList{QStringLiteral("Alice")});
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(bob.RoomForm->isVisible() && RoomsEnv::members(bob).size() == 2, 5000);
    QCOMPARE(bob.RoomForm->windowTitle(), QStringLiteral("12: 対戦"));
    QCOMPARE(RoomsEnv::members(bob), (QStringList{QStringLiteral("Alice"), QStringLiteral("Bob")}));
    // Alice stays the bold leader, and Bob, who is not the leader, cannot open the settings.
    QCOMPARE(RoomsEnv::boldMembers(bob), QStringList{QStringLiteral("Alice")});
    QVERIFY(!bob.RoomForm->btnConfigRoom->isEnabled());
    QCOMPARE(RoomsEnv::roomChat(bob),
             (QStringList{QStringLiteral("ようこそ"), QStringLiteral("<<< Bob さんが入室しました >>>")}));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::members(alice), (QStringList{QStringLiteral("Alice"), QStringLiteral("Bob")}),
                              5000);
    QCOMPARE(RoomsEnv::roomChat(alice).last(), QStringLiteral("<<< Bob さんが入室しました >>>"));
    QCOMPARE(lineColour(alice.RoomForm->REditChat, QStringLiteral("<<< Bob さんが入室しました >>>")),
             QColor(128, 128, 128));
    QVERIFY(env.platform.sounds.contains(QStringLiteral("/sounds/enter.wav")));
    // The count goes from 1/8 to 2/8, and the tooltip lists the members in the order they entered.
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(alice, 12, 2), QStringLiteral("2/8"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::hint(alice, 12), QStringLiteral("[入室者] Alice; Bob; "), 5000);
}

void TestRooms::roomChat_data()
{
    QTest::addColumn<bool>("listed");      // Bob is on Alice's black list
    QTest::addColumn<bool>("checkDown");   // Alice's room comment-check button
    QTest::newRow("shown, no flash") << false << false;
    QTest::newRow("shown and flashed") << false << true;
    QTest::newRow("black-listed sender") << true << true;
}

void TestRooms::roomChat()
{
    QFETCH(bool, listed);
    QFETCH(bool, checkDown);
    // Declared before env, so it is destroyed after it and the colours are restored only once the
    // forms are gone.
    ThemeColours colours;
    RoomsEnv env;
    TMainForm *alice, *bob, *carol;
    QVERIFY(env.roomOfThree(alice, bob, carol));
    if (listed)
        alice->BlackList.add(QByteArray("bob"));
    alice->RoomForm->btnCommentCheck->setChecked(checkDown);
    env.platform.active = nullptr;   // another program is in front
    env.platform.flashed.clear();
    // Only lines added after this count are compared below.
    const int before = int(RoomsEnv::roomChat(*alice).size());

    // Bob types a line and presses Enter.
    QLineEdit *input = bob->RoomForm->edComment;
    input->setText(QStringLiteral("こんにちは > です"));
    // Enter sends the line and clears the field. The sender sees "nick > text" at once in the
    // own-line colour, and a ">" inside the text is kept as it is.
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(input->text(), QString());
    QCOMPARE(RoomsEnv::roomChat(*bob).last(), QStringLiteral("Bob > こんにちは > です"));
    QCOMPARE(lineColour(bob->RoomForm->REditChat, QStringLiteral("Bob > こんにちは > です")), QColor(200, 0, 0));
    // An empty line sends nothing and is not shown.
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(RoomsEnv::roomChat(*bob).last(), QStringLiteral("Bob > こんにちは > です"));

    // Carol's line comes after Bob's: once it is there, Bob's has been handled.
    carol->RoomForm->edComment->setText(QStringLiteral("end"));
    QTest::keyClick(carol->RoomForm->edComment, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::roomChat(*alice).last(), QStringLiteral("Carol > end"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::roomChat(*carol).last(), QStringLiteral("Bob > こんにちは > です"), 5000);

    // lines holds only what Alice received during this test.
    const QStringList lines = RoomsEnv::roomChat(*alice).mid(before);
    // A black-listed sender's line is neither shown nor flashed. With the check button down, each
    // shown line flashes the room window once, which makes 2 for two lines. With it up, nothing
    // flashes.
    if (listed) {
        QCOMPARE(lines, QStringList{QStringLiteral("Carol > end")});
        QCOMPARE(env.platform.flashed.count(alice->RoomForm.get()), 1);   // Carol's line only
    } else {
        QCOMPARE(lines, (QStringList{QStringLiteral("Bob > こんにちは > です"), QStringLiteral("Carol > end")}));
        QCOMPARE(lineColour(alice->RoomForm->REditChat, QStringLiteral("Bob > こんにちは > です")), QColor(0, 0, 200));
        QCOMPARE(env.platform.flashed.count(alice->RoomForm.get()), checkDown ? 2 : 0);
    }
    // The sender's own window does not get its line back.
    QCOMPARE(RoomsEnv::roomChat(*bob).count(QStringLiteral("Bob > こんにちは > です")), 1);
}

void TestRooms::memberMenuLeaderItems_data()
{
    // The leader items appear only when the leader looks at another member's row.
    QTest::addColumn<int>("viewer");   // 0 Alice (leader), 1 Bob
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("shown");
    QTest::newRow("leader, another member") << 0 << "Bob" << true;
    QTest::newRow("leader, own row") << 0 << "Alice" << false;
    QTest::newRow("member, the leader's row") << 1 << "Alice" << false;
    QTest::newRow("member, another member") << 1 << "Carol" << false;
    QTest::newRow("no row selected") << 0 << "" << false;
}

void TestRooms::memberMenuLeaderItems()
{
    QFETCH(int, viewer);
    QFETCH(QString, row);
    QFETCH(bool, shown);
    RoomsEnv env;
    TMainForm *alice, *bob, *carol;
    QVERIFY(env.roomOfThree(alice, bob, carol));
    TMainForm &form = viewer == 0 ? *alice : *bob;
    form.RoomForm->lvMembers->clearSelection();
    if (!row.isEmpty())
        QVERIFY(RoomsEnv::selectMember(form, row));
    // Calling the popup handler directly runs its visibility logic without opening the menu.
    // mnSetLeader and mnKickout are always shown or hidden together.
    form.RoomForm->PMnOnMemberPopup();
    QCOMPARE(form.RoomForm->mnSetLeader->isVisible(), shown);
    QCOMPARE(form.RoomForm->mnKickout->isVisible(), shown);
    // The lobby's shared user actions lead the menu.
    const QList<QAction *> items = form.RoomForm->PMnOnMember->actions();
    QVERIFY(items.contains(form.actSendMessage));
    QVERIFY(items.contains(form.actSendFile));
    QVERIFY(items.contains(form.actCopyNick));
    QCOMPARE(items.indexOf(form.actSendMessage), 0);
}

void TestRooms::leaderHandOver()
{
    RoomsEnv env;
    TMainForm *alice, *bob, *carol;
    QVERIFY(env.roomOfThree(alice, bob, carol));
    QVERIFY(alice->RoomForm->btnConfigRoom->isEnabled());
    QVERIFY(!bob->RoomForm->btnConfigRoom->isEnabled());

    QVERIFY(RoomsEnv::selectMember(*alice, QStringLiteral("Bob")));
    alice->RoomForm->PMnOnMemberPopup();
    // All three windows must show Bob as the only bold member, the grey leader line and Leader
    // "bob". The settings button then follows the new leader.
    alice->RoomForm->mnSetLeader->trigger();

    const QString line = QStringLiteral("<<< Bob さんがリーダーになりました >>>");
    for (TMainForm *form : {alice, bob, carol}) {
        QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::boldMembers(*form), QStringList{QStringLiteral("Bob")}, 5000);
        QCOMPARE(RoomsEnv::roomChat(*form).last(), line);
        QCOMPARE(lineColour(form->RoomForm->REditChat, line), QColor(128, 128, 128));
        QCOMPARE(form->RoomForm->Room().Leader, QByteArray("bob"));
    }
    QVERIFY(!alice->RoomForm->btnConfigRoom->isEnabled());
    QVERIFY(bob->RoomForm->btnConfigRoom->isEnabled());
    QVERIFY(!carol->RoomForm->btnConfigRoom->isEnabled());
}

void TestRooms::kick_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

void TestRooms::kick()
{
    QFETCH(bool, yes);
    RoomsEnv env;
    TMainForm *alice, *bob, *carol;
    QVERIFY(env.roomOfThree(alice, bob, carol));
    // Clearing drops the password boxes from roomOfThree, so only the confirmation box is counted.
    env.dialogs.calls.clear();
    env.dialogs.answers << (yes ? Dialogs::Yes : Dialogs::No);

    QVERIFY(RoomsEnv::selectMember(*alice, QStringLiteral("Carol")));
    alice->RoomForm->PMnOnMemberPopup();
    alice->RoomForm->mnKickout->trigger();
    QCOMPARE(env.dialogs.calls.size(), 1);
    QCOMPARE(env.dialogs.calls[0].text, QStringLiteral("本当によろしいですか？"));
    QCOMPARE(env.dialogs.calls[0].buttons, Dialogs::Buttons(Dialogs::Yes | Dialogs::No));

    if (!yes) {
        // Both sides are flushed, so a kick that went out would already have closed Carol's
        // window.
        QVERIFY(RoomsEnv::flush(*alice));
        QVERIFY(RoomsEnv::flush(*carol));
        QVERIFY(carol->RoomForm->isVisible());
        QCOMPARE(RoomsEnv::members(*alice).size(), 3);
        return;
    }
    // A kicked member's window closes with a message box and empty chat and member lists. The
    // others see the same leave line as for a voluntary exit.
    QTRY_VERIFY_WITH_TIMEOUT(!carol->RoomForm->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(env.dialogs.messageTexts().contains(QStringLiteral("部屋を追放されました")), 5000);
    QVERIFY(!carol->ZWClient->InRoom());
    QVERIFY(RoomsEnv::roomChat(*carol).isEmpty());
    QVERIFY(RoomsEnv::members(*carol).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::members(*alice), (QStringList{QStringLiteral("Alice"), QStringLiteral("Bob")}),
                              5000);
    QCOMPARE(RoomsEnv::roomChat(*alice).last(), QStringLiteral("<<< Carol さんが退室しました >>>"));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(*carol, 12, 2), QStringLiteral("2/8"), 5000);
}

void TestRooms::loweredMaximumIsRaisedToMembers()
{
    RoomsEnv env;
    TMainForm *alice, *bob, *carol;
    QVERIFY(env.roomOfThree(alice, bob, carol));

    QString shownName;
    bool ticked = false;
    int shownMax = 0;
    // The fill reads the current settings before changing them: name 対戦, password ticked, maximum
    // 8. It then asks for a maximum of 2 with three members present.
    RoomsEnv::answerSettings(*alice, [&](TConfigRoomForm &d) {
        shownName = d.RoomName();
        ticked = d.PasswordOn();
        shownMax = d.MaxMembers();
        d.cmbRoomName->setEditText(QStringLiteral("決勝"));
        d.edMaxEnter->setValue(2);
    });
    QTest::mouseClick(alice->RoomForm->btnConfigRoom, Qt::LeftButton);
    QCOMPARE(shownName, QStringLiteral("対戦"));
    QVERIFY(ticked);
    QCOMPARE(shownMax, 8);
    // The requested 2 is raised to the member count, 3, so every list shows "3/3". The password
    // and leader are kept.
    QCOMPARE(alice->ConfigRoomForm->MaxMembers(), 3);

    for (TMainForm *form : {alice, bob, carol}) {
        QTRY_COMPARE_WITH_TIMEOUT(form->RoomForm->windowTitle(), QStringLiteral("12: 決勝"), 5000);
        QCOMPARE(form->RoomForm->Room().MaxMembers, 3);
        QCOMPARE(form->RoomForm->Room().Password, QByteArray("pw"));
        QCOMPARE(form->RoomForm->Room().Leader, QByteArray("alice"));
        QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(*form, 12, 2), QStringLiteral("3/3"), 5000);
    }
    // The newest name comes first in the history.
    QCOMPARE(alice->ConfigRoomForm->HistoryNames().first(), QStringLiteral("決勝"));
}

void TestRooms::lastMemberLeavesRowVacant()
{
    RoomsEnv env;
    TMainForm &alice = env.join(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &bob = env.join(QStringLiteral("bob"), QStringLiteral("Bob"));
    alice.Option->EventSound[seRoomLeave] = {QStringLiteral("/sounds/leave.wav"), true};
    QVERIFY(RoomsEnv::createRoom(alice, 12, QStringLiteral("対戦"), 8, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(bob, 12, 2), QStringLiteral("1/8"), 5000);
    // No password: no box.
    QVERIFY(env.enterRoom(bob, 12));
    QVERIFY(env.dialogs.calls.isEmpty());

    // Bob leaves with the close button.
    QTest::mouseClick(bob.RoomForm->btnClose, Qt::LeftButton);
    QVERIFY(!bob.RoomForm->isVisible());
    QVERIFY(RoomsEnv::roomChat(bob).isEmpty());
    QVERIFY(RoomsEnv::members(bob).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::members(alice), QStringList{QStringLiteral("Alice")}, 5000);
    QCOMPARE(RoomsEnv::roomChat(alice).last(), QStringLiteral("<<< Bob さんが退室しました >>>"));
    QVERIFY(env.platform.sounds.contains(QStringLiteral("/sounds/leave.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(bob, 12, 2), QStringLiteral("1/8"), 5000);

    // Alice, the last member, closes the window from its system menu.
    alice.RoomForm->close();
    QVERIFY(!alice.RoomForm->isVisible());
    QVERIFY(!alice.ZWClient->InRoom());
    for (TMainForm *form : {&alice, &bob}) {
        QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(*form, 12, 1), QStringLiteral("[空室]"), 5000);
        QCOMPARE(RoomsEnv::cell(*form, 12, 2), QStringLiteral("0/0"));
        QCOMPARE(RoomsEnv::cell(*form, 12, 3), QString());
        QCOMPARE(RoomsEnv::rooms(*form)->index(11, 1).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(128, 128, 128));
        QVERIFY(RoomsEnv::hint(*form, 12).isEmpty());
    }
}

void TestRooms::roomTakenFirstWarns()
{
    RoomsEnv env;
    TMainForm &alice = env.join(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &bob = env.join(QStringLiteral("bob"), QStringLiteral("Bob"));
    QVERIFY(RoomsEnv::createRoom(alice, 5, QStringLiteral("先"), 4, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(bob, 5, 1), QStringLiteral("先"), 5000);
    // Bob's list has not heard of it yet when he asks for the same room.
    RoomsEnv::rooms(bob)->SetVacant(5);
    bool opened = false;
    RoomsEnv::answerSettings(bob, [](TConfigRoomForm &d) { d.cmbRoomName->setEditText(QStringLiteral("後")); },
                             true, &opened);
    RoomsEnv::selectRoom(bob, 5);
    bob.lvRoomsDblClick();
    QVERIFY(opened);
    QTRY_VERIFY_WITH_TIMEOUT(
        env.dialogs.messageTexts().contains(QStringLiteral("他の人が一足先に部屋を作ってしまいました")), 5000);
    QVERIFY(!bob.RoomForm->isVisible());
    QCOMPARE(RoomsEnv::members(alice), QStringList{QStringLiteral("Alice")});
}

void TestRooms::doubleClickWhileInRoomDoesNothing()
{
    RoomsEnv env;
    TMainForm &alice = env.join(QStringLiteral("alice"), QStringLiteral("Alice"));
    TMainForm &bob = env.join(QStringLiteral("bob"), QStringLiteral("Bob"));
    QVERIFY(RoomsEnv::createRoom(alice, 12, QStringLiteral("対戦"), 8, QStringLiteral("pw")));
    QVERIFY(RoomsEnv::createRoom(bob, 13, QStringLiteral("別"), 8, QStringLiteral("pw")));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::cell(alice, 13, 1), QStringLiteral("別"), 5000);

    bool opened = false;
    // While Alice is in room 12, a double click on a vacant row opens no settings and one on a
    // password room asks for no password. qWait(0) lets the pending timer fire while the dialog is
    // hidden, which records opened as false.
    RoomsEnv::answerSettings(alice, {}, true, &opened);
    RoomsEnv::selectRoom(alice, 20);   // vacant
    alice.lvRoomsDblClick();
    RoomsEnv::selectRoom(alice, 13);   // occupied, with a password
    alice.lvRoomsDblClick();
    QTest::qWait(0);
    QVERIFY(!opened);
    QVERIFY(env.dialogs.calls.isEmpty());
    QCOMPARE(alice.RoomForm->windowTitle(), QStringLiteral("12: 対戦"));
}

void TestRooms::nicknameChangeRenamesMember()
{
    RoomsEnv env;
    TMainForm *alice, *bob, *carol;
    QVERIFY(env.roomOfThree(alice, bob, carol));
    // ChangeNick takes Sjis-encoded bytes. The renamed member keeps their place in the member list
    // and in the tooltip.
    bob->ZWClient->ChangeNick(Sjis::encode(QStringLiteral("ボブ")));
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::members(*alice),
                              (QStringList{QStringLiteral("Alice"), QStringLiteral("ボブ"), QStringLiteral("Carol")}),
                              5000);
    QTRY_COMPARE_WITH_TIMEOUT(RoomsEnv::hint(*carol, 12), QStringLiteral("[入室者] Alice; ボブ; Carol; "), 5000);
}

QTEST_MAIN(TestRooms)
#include "tst_rooms.moc"

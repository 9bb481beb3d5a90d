// Profiles and private messages between main windows logged in to a real
// lobby server.
#include "support_lobby.h"

#include "AlertWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {
// Logs three users in: alice, bob, carol.
struct Three {
    // Declared first, so env is built before the three forms it hands out and torn down after
    // them; a, b and c point at forms owned by env and are valid only while this Three lives.
    LobbyEnv env;
    TMainForm *a;
    TMainForm *b;
    TMainForm *c;
    // Stays false unless all three logins succeed and both Alice's and Bob's user lists show three
    // rows; every test checks it before anything else.
    bool ok = false;
    Three()
    {
        a = &env.newForm(QStringLiteral("alice"), QStringLiteral("Alice"));
        b = &env.newForm(QStringLiteral("bob"), QStringLiteral("Bob"));
        c = &env.newForm(QStringLiteral("carol"), QStringLiteral("Carol"));
        // The && chain stops at the first failed login, so later users are not logged in and the
        // row wait is skipped. Only Alice's and Bob's lists are awaited, not Carol's.
        ok = LobbyEnv::login(*a, 1) && LobbyEnv::login(*b, 2) && LobbyEnv::login(*c, 3)
            && QTest::qWaitFor([&] { return LobbyEnv::rows(*a) == 3 && LobbyEnv::rows(*b) == 3; }, 5000);
    }
    // Waits until everything `from` sent before has reached `to`: a status
    // change is relayed after it (and is shown even for a black-listed user).
    bool sync(TMainForm &from, TMainForm &to)
    {
        // The new status always differs from the current one. Current 1 gives 2, current 2 gives
        // 1, and any other value gives 1, so the receiver can notice the change.
        const quint8 stat = from.ZWClient->OwnStat() == 1 ? 2 : 1;
        from.ZWClient->SetStat(stat);
        // Returns false after 5000 ms. A missing row, for a sender who has left, keeps the wait
        // going instead of counting as a match.
        return QTest::qWaitFor([&] {
            const TUserRow *row = to.LobbyPage->FindUserRow(from.ZWClient->ID());
            return row && row->Stat == stat;
        }, 5000);
    }
};

// Null when the form has no conversation with peer. View is cast without a type check, so it must
// hold a TPrvMsgForm.
TPrvMsgForm *windowOf(TMainForm &form, const QByteArray &peer)
{
    TPrvMsg *item = form.PrvMsg->Find(peer);
    return item ? static_cast<TPrvMsgForm *>(item->View) : nullptr;
}

// Opens a conversation from the user list's menu.
TPrvMsgForm *open(TMainForm &form, const QByteArray &peer)
{
    // Returns null when the peer cannot be selected in the user list. Callers that pass the result
    // straight to send() depend on this never happening.
    if (!LobbyEnv::selectUser(form, peer))
        return nullptr;
    // The action acts on the selected row. The window is then looked up by peer, so a window that
    // was already open is returned as it is.
    form.actSendMessage->trigger();
    return windowOf(form, peer);
}

// The tick is set on every call, so the default leaves the window open even if an earlier send
// closed it.
void send(TPrvMsgForm *w, const QString &text, bool closeAfter = false)
{
    w->chkCloseDialog->setChecked(closeAfter);
    w->edMsg->setPlainText(text);
    QTest::mouseClick(w->btnSend, Qt::LeftButton);
}
// Reads the environment's record of forms the platform layer was asked to raise.
bool env_broughtToFront(Three &t, TMainForm *form)
{
    return t.env.platform.broughtToFront.contains(form);
}
}  // namespace

// Each slot builds its own Three, so every test starts with fresh forms and a fresh server
// environment.
class TestLobbyPrivate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void profileRoundTrip();
    void profileEditorCancelAndEmptyProfile();
    void profileEditorRefusesTooLong_data();
    void profileEditorRefusesTooLong();
    void privateMessageLinesAndEscapes();
    void privateMessageBlanksOnlyNotSent();
    void privateMessageEnterKey();
    void orphanedWindowAfterPeerLeaves();
    void refusalAndBlackList();
    void alertWhenMinimised();
};

void TestLobbyPrivate::profileRoundTrip()
{
    Three t;
    QVERIFY(t.ok);
    // Alice edits her profile while logged in.
    QPointer<TProfileForm> editor;
    // Queued before the trigger. It runs on the next event-loop pass, by which time the trigger
    // has created the editor window it inspects.
    QTimer::singleShot(0, this, [&] {
        // The editor is told apart from the viewer kept in ProfileForm. If several other
        // TProfileForm children existed, the last one found would be taken.
        for (TProfileForm *f : t.a->findChildren<TProfileForm *>())
            if (f != t.a->ProfileForm)
                editor = f;
        QVERIFY(editor);
        QVERIFY(editor->EditMode());
        QVERIFY(editor->txEditing->isVisibleTo(editor));
        QVERIFY(!editor->edID->isVisibleTo(editor));
        QVERIFY(!editor->edProfile->isReadOnly());
        editor->edProfile->setPlainText(QStringLiteral("一行目\n二行目 http://example.com/"));
        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
    });
    t.a->ActEditProfile->trigger();
    // The QPointer turns null once the editor object is deleted, so this proves the editor is
    // freed and not just hidden.
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 5000);   // released when closed
    // One typed line break is kept as "\r\n" in the settings but sent as "<br>" in the encoded
    // profile string.
    QCOMPARE(t.a->Option->Profile, QStringLiteral("一行目\r\n二行目 http://example.com/"));
    QCOMPARE(t.a->ZWClient->ProfileStr(), Sjis::encode(QStringLiteral("一行目<br>二行目 http://example.com/")));

    // Bob asks for it without Alice logging in again.
    QVERIFY(LobbyEnv::selectUser(*t.b, "alice"));
    t.b->actShowProfile->trigger();
    TProfileForm *view = t.b->ProfileForm;
    QCOMPARE(view->edID->text(), QStringLiteral("alice"));
    QCOMPARE(view->edNickname->text(), QStringLiteral("Alice"));
    QCOMPARE(view->edTime->text(), t.b->LobbyPage->FindUserRow("alice")->LoginTime);
    // ID, nickname and login time are filled from Bob's own user row at once. The window appears
    // only when Alice's answer arrives, hence the wait below.
    QVERIFY(!view->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 5000);
    QCOMPARE(view->windowTitle(), QStringLiteral("プロフィール"));
    QCOMPARE(view->edProfile->toPlainText(), QStringLiteral("一行目\n二行目 http://example.com/"));
    QVERIFY(view->edProfile->isReadOnly());
    QVERIFY(!view->txEditing->isVisibleTo(view));
    QTest::mouseClick(view->btnOK, Qt::LeftButton);
    QVERIFY(!view->isVisible());
}

void TestLobbyPrivate::profileEditorCancelAndEmptyProfile()
{
    Three t;
    QVERIFY(t.ok);
    // The option and the client string are both set, so the cancel can be checked against both
    // afterwards.
    t.a->Option->Profile = QStringLiteral("old");
    t.a->ZWClient->SetProfileStr("old");
    QPointer<TProfileForm> editor;
    QTimer::singleShot(0, this, [&] {
        for (TProfileForm *f : t.a->findChildren<TProfileForm *>())
            if (f != t.a->ProfileForm)
                editor = f;
        QVERIFY(editor);
        QCOMPARE(editor->edProfile->toPlainText(), QStringLiteral("old"));
        editor->edProfile->setPlainText(QStringLiteral("new"));
        // Closing through the close box rather than OK must discard "new".
        editor->close();   // the close box
    });
    t.a->ActEditProfile->trigger();
    QCOMPARE(t.a->Option->Profile, QStringLiteral("old"));
    QCOMPARE(t.a->ZWClient->ProfileStr(), QByteArray("old"));

    // Carol has no profile: no answer, no window.
    QVERIFY(LobbyEnv::selectUser(*t.b, "carol"));
    t.b->actShowProfile->trigger();
    // A status change is relayed after earlier traffic. Once Bob's change reaches Carol, his
    // profile request has reached her too.
    QVERIFY(t.sync(*t.b, *t.c));   // the request has reached carol
    // The same reasoning in the other direction: once Carol's change reaches Bob, any answer she
    // sent before it would already be in.
    QVERIFY(t.sync(*t.c, *t.b));   // and any answer would have reached bob
    QVERIFY(!t.b->ProfileForm->isVisible());
}

void TestLobbyPrivate::profileEditorRefusesTooLong_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    // The answer is ID (22 bytes at most), "<>" and the profile: 2024 bytes are left.
    QTest::newRow("2024 ascii") << QString(2024, QLatin1Char('a')) << true;
    QTest::newRow("2025 ascii") << QString(2025, QLatin1Char('a')) << false;
    // Each of these characters counts as two bytes: 1012 × 2 = 2024 fits, and 1013 × 2 = 2026 does
    // not.
    QTest::newRow("1012 double-byte") << QString(1012, QChar(0x3042)) << true;
    QTest::newRow("1013 double-byte") << QString(1013, QChar(0x3042)) << false;
    // Each line break becomes the four bytes of "<br>": 506 × 4 = 2024 fits, and 507 × 4 = 2028
    // does not.
    QTest::newRow("506 line breaks") << QString(506, QLatin1Char('\n')) << true;   // each "<br>"
    QTest::newRow("507 line breaks") << QString(507, QLatin1Char('\n')) << false;
}

void TestLobbyPrivate::profileEditorRefusesTooLong()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    FakeDialogs dialogs;
    // The static check must agree with the row before the editor is tried.
    QCOMPARE(TProfileForm::Fits(text), fits);

    TProfileForm editor;
    // Edit mode with an empty argument gives an empty, writable editor.
    editor.SetEditMode(QString());
    // The text typed (pasted) in one go: refused as a whole when it does not fit.
    editor.edProfile->insertPlainText(text);
    // The pasted text is either taken whole or not at all. Partial insertion would fail here, and
    // the empty check below covers the refused case.
    QCOMPARE(editor.edProfile->toPlainText() == text, fits);
    QCOMPARE(editor.lbLimit->isVisibleTo(&editor), !fits);
    if (!fits) {
        QVERIFY(editor.edProfile->toPlainText().isEmpty());
        return;
    }
    // Full: one more character is refused and the text stays as it was.
    editor.edProfile->moveCursor(QTextCursor::End);
    editor.edProfile->insertPlainText(QStringLiteral("x"));
    QCOMPARE(editor.edProfile->toPlainText(), text);
    QVERIFY(editor.lbLimit->isVisibleTo(&editor));
    // Deleting is always possible.
    editor.edProfile->textCursor().deletePreviousChar();
    QCOMPARE(editor.edProfile->toPlainText().size(), text.size() - 1);
    QVERIFY(!editor.lbLimit->isVisibleTo(&editor));
}

void TestLobbyPrivate::privateMessageLinesAndEscapes()
{
    Three t;
    QVERIFY(t.ok);
    TPrvMsgForm *toBob = open(*t.a, "bob");
    QVERIFY(toBob);
    QVERIFY(toBob->isVisible());
    QCOMPARE(toBob->windowTitle(), QStringLiteral("Bob さん"));
    // A newly opened conversation has close-after-send ticked, which is why send() sets the tick
    // explicitly.
    QVERIFY(toBob->chkCloseDialog->isChecked());

    // Three lines, the window kept open.
    send(toBob, QStringLiteral("one\ntwo\nthree"));
    // Only the first line of a message carries the sender label; later lines follow unprefixed.
    QCOMPARE(toBob->HistoryLines(), (QStringList{"自分 > one", "two", "three"}));
    QVERIFY(toBob->edMsg->toPlainText().isEmpty());
    QVERIFY(toBob->isVisible());
    // Bob's window is created when the message arrives and shown later, so its existence and its
    // visibility are awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(*t.b, "alice"), 5000);
    TPrvMsgForm *fromAlice = windowOf(*t.b, "alice");
    QTRY_VERIFY_WITH_TIMEOUT(fromAlice->isVisible(), 5000);
    QCOMPARE(fromAlice->windowTitle(), QStringLiteral("Alice さん"));
    QCOMPARE(fromAlice->HistoryLines(), (QStringList{"Alice > one", "two", "three"}));
    // Receiving the message asked the platform to raise Bob's main window.
    QVERIFY(env_broughtToFront(t, t.b));

    // "<>" arrives as "＜＞"; with the tick the window closes after sending.
    send(toBob, QStringLiteral("a<>b"), true);
    // With the tick, the sender's window hides as soon as the click returns.
    QVERIFY(!toBob->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(fromAlice->HistoryLines().last(), QStringLiteral("Alice > a＜＞b"), 5000);
    // The conversation stays: opening again shows the same window and its history.
    QCOMPARE(open(*t.a, "bob"), toBob);
    // Four lines: the three of the first message plus the one line of "a<>b".
    QCOMPARE(toBob->HistoryLines().size(), 4);
    // Reopening reuses the conversation instead of adding a second entry.
    QCOMPARE(t.a->PrvMsg->Count(), 1);

    // The input takes at most 2000 bytes as sent: "<>" counts as the "＜＞" it becomes.
    toBob->edMsg->clear();
    // 1996 bytes plus "<>" counted as the four bytes of "＜＞" reach the 2000-byte limit, so the "y"
    // is refused. The edit holds 1998 characters.
    toBob->edMsg->insertPlainText(QString(1996, QLatin1Char('x')));
    toBob->edMsg->insertPlainText(QStringLiteral("<>"));
    toBob->edMsg->insertPlainText(QStringLiteral("y"));
    QCOMPARE(toBob->edMsg->toPlainText().size(), 1998);
    QVERIFY(!toBob->edMsg->toPlainText().endsWith(QLatin1Char('y')));
}

void TestLobbyPrivate::privateMessageBlanksOnlyNotSent()
{
    Three t;
    QVERIFY(t.ok);
    TPrvMsgForm *toBob = open(*t.a, "bob");
    QVERIFY(toBob);
    // Blanks only: the line is shown in the sender's own history but not sent. The text stays in
    // the box and the window stays open despite the tick.
    send(toBob, QStringLiteral("   "), true);
    QCOMPARE(toBob->HistoryLines(), QStringList{QStringLiteral("自分 >    ")});
    QCOMPARE(toBob->edMsg->toPlainText(), QStringLiteral("   "));
    QVERIFY(toBob->isVisible());
    // Nothing reached Bob; the next message is the first he sees.
    send(toBob, QStringLiteral("  real\n "));
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(*t.b, "alice"), 5000);
    // "  real\n " reaches Bob as the single line "real"; the surrounding blanks and the trailing
    // blank line are gone.
    QCOMPARE(windowOf(*t.b, "alice")->HistoryLines(), QStringList{QStringLiteral("Alice > real")});
    // An empty box sends nothing and shows nothing.
    const int lines = int(toBob->HistoryLines().size());
    // Unlike blanks, an empty box adds no history line.
    send(toBob, QString());
    QCOMPARE(int(toBob->HistoryLines().size()), lines);
}

void TestLobbyPrivate::privateMessageEnterKey()
{
    Three t;
    QVERIFY(t.ok);
    // With EnterSend off, Return inserts a line break instead of sending.
    t.a->Option->EnterSend = false;
    TPrvMsgForm *toBob = open(*t.a, "bob");
    QVERIFY(toBob);
    toBob->chkCloseDialog->setChecked(false);
    QTest::keyClicks(toBob->edMsg, QStringLiteral("x"));
    QTest::keyClick(toBob->edMsg, Qt::Key_Return);
    QCOMPARE(toBob->edMsg->toPlainText(), QStringLiteral("x\n"));

    // EnterSend is read each time the window is shown.
    toBob->hide();
    t.a->Option->EnterSend = true;
    open(*t.a, "bob");
    QVERIFY(toBob->EnterSends());
    toBob->edMsg->setPlainText(QStringLiteral("y"));
    toBob->edMsg->moveCursor(QTextCursor::End);
    // Ctrl+Return still inserts a line break while Return sends.
    QTest::keyClick(toBob->edMsg, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(toBob->edMsg->toPlainText(), QStringLiteral("y\n"));
    QTest::keyClicks(toBob->edMsg, QStringLiteral("z"));
    // Return sends "y\nz", clears the box, and the message arrives as two lines.
    QTest::keyClick(toBob->edMsg, Qt::Key_Return);
    QVERIFY(toBob->edMsg->toPlainText().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(*t.b, "alice"), 5000);
    QCOMPARE(windowOf(*t.b, "alice")->HistoryLines(), (QStringList{"Alice > y", "z"}));
}

void TestLobbyPrivate::orphanedWindowAfterPeerLeaves()
{
    Three t;
    QVERIFY(t.ok);
    send(open(*t.a, "bob"), QStringLiteral("hello"));
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(*t.b, "alice"), 5000);
    QPointer<TPrvMsgForm> old = windowOf(*t.b, "alice");
    QTRY_VERIFY_WITH_TIMEOUT(old->isVisible(), 5000);
    // A hidden conversation window is freed when its peer leaves.
    QPointer<TPrvMsgForm> hidden = open(*t.b, "carol");
    QVERIFY(hidden);
    hidden->close();

    t.a->ActLogOut->trigger();
    t.c->ActLogOut->trigger();
    // One row left means both Alice and Carol are gone from Bob's list.
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(*t.b), 1, 5000);
    // Both conversations leave the list. The visible window survives as an orphan with Send
    // disabled and its history kept, while the hidden one is deleted.
    QCOMPARE(t.b->PrvMsg->Count(), 0);
    QVERIFY(old);
    QVERIFY(old->isVisible());
    QVERIFY(old->Orphaned);
    QVERIFY(!old->btnSend->isEnabled());
    QCOMPARE(old->HistoryLines(), QStringList{QStringLiteral("Alice > hello")});
    QTRY_VERIFY_WITH_TIMEOUT(hidden.isNull(), 5000);

    // Alice comes back: her next message opens a new, empty conversation.
    QVERIFY(LobbyEnv::login(*t.a, 2));
    QTRY_COMPARE_WITH_TIMEOUT(LobbyEnv::rows(*t.b), 2, 5000);
    send(open(*t.a, "bob"), QStringLiteral("again"));
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(*t.b, "alice"), 5000);
    TPrvMsgForm *fresh = windowOf(*t.b, "alice");
    // Alice's return does not reattach the orphan; a new window is made.
    QVERIFY(fresh != old.data());
    QCOMPARE(fresh->HistoryLines(), QStringList{QStringLiteral("Alice > again")});
    // Closing the orphaned window frees it.
    old->close();
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 5000);
}

void TestLobbyPrivate::refusalAndBlackList()
{
    Three t;
    QVERIFY(t.ok);
    // Bob refuses private messages and has a sound set for them, so a delivered message would be
    // heard.
    t.b->ActRejectPrvMsg->setChecked(true);
    t.b->Option->EventSound[sePrvMsg] = TSoundItem{QStringLiteral("/sounds/pm.wav"), true};
    send(open(*t.a, "bob"), QStringLiteral("refused"));
    // The status change follows Alice's message, so after the sync the message would have reached
    // Bob.
    QVERIFY(t.sync(*t.a, *t.b));
    // A refused message creates no conversation and plays no sound.
    QCOMPARE(t.b->PrvMsg->Count(), 0);
    QVERIFY(t.env.platform.sounds.isEmpty());

    t.b->ActRejectPrvMsg->setChecked(false);
    QVERIFY(LobbyEnv::selectUser(*t.b, "alice"));
    // Black-lists the selected Alice.
    t.b->actAddBlackList->trigger();
    send(open(*t.a, "bob"), QStringLiteral("listed"));
    send(open(*t.c, "bob"), QStringLiteral("from carol"));
    // Carol's message opens a conversation and plays the sound once.
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(*t.b, "carol"), 5000);
    // The sync makes sure Alice's earlier message had time to arrive before its absence is
    // checked.
    QVERIFY(t.sync(*t.a, *t.b));
    QVERIFY(!windowOf(*t.b, "alice"));
    QCOMPARE(t.env.platform.sounds, QStringList{QStringLiteral("/sounds/pm.wav")});
}

void TestLobbyPrivate::alertWhenMinimised()
{
    Three t;
    QVERIFY(t.ok);
    t.b->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(t.b->isMinimized(), 5000);
    send(open(*t.a, "bob"), QStringLiteral("first\nsecond"));
    // While Bob's main window is minimised, the alert window shows the message instead of raising
    // the main window.
    QTRY_VERIFY_WITH_TIMEOUT(t.b->AlertWindow->isVisible(), 5000);
    QCOMPARE(t.b->AlertWindow->Messages(),
             QStringList{QStringLiteral("<b>Alice</b> さん:<br><br>first\r\nsecond")});
    // The main window stays minimised, but the conversation is still created.
    QVERIFY(t.b->isMinimized());
    QVERIFY(windowOf(*t.b, "alice"));
}

QTEST_MAIN(TestLobbyPrivate)
#include "tst_lobbyprivate.moc"

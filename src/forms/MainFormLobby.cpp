// The main window's side of the lobby: the lobby client's user, chat,
// greeting, login and private-message events, the lobby page's controls, the
// login flow with the account's values, the nickname box, the black list,
// profiles and private messages.
#include "MainForm.h"

#include "LogTime.h"

#include "Dialogs.h"
#include "LobbyPage.h"
#include "LoginForm.h"
#include "LoginMsgForm.h"
#include "LogPage.h"
#include "Platform.h"
#include "ProfileForm.h"
#include "PrvMsgForm.h"
#include "RKRichEdit.h"
#include "AlertWindow.h"
#include "Sjis.h"
#include "ZWClient.h"
#include "ZWMisc.h"
#include "ZWTheme.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Decodes the Shift-JIS bytes the client hands over (IDs, nicknames, messages, profiles, login
// times) into a QString; every byte value from the client passes through here before it is shown.
QString text(const QByteArray &bytes)
{
    return Sjis::decode(bytes);
}

// Builds an action owned by `parent`, with the object name from `name` and the same hint used for
// both the tooltip and the status-bar tip.
QAction *lobbyAction(QObject *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *a = new QAction(caption, parent);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    return a;
}

// Runs a function for the Enter keys of a widget; the key is swallowed.
class EnterKeyFilter : public QObject {
public:
    // The filter takes `parent` as its QObject parent, so it is deleted together with the widget
    // it is installed on.
    EnterKeyFilter(QObject *parent, std::function<void()> onEnter)
        : QObject(parent), m_onEnter(std::move(onEnter)) {}

protected:
    // Only a KeyPress of Return or the keypad Enter runs the function and returns true. Every
    // other key and event type goes on to the base filter and reaches the widget as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

// The first characters of a text that take at most `bytes` bytes in
// Shift-JIS; a double-byte character is never split.
QString cutToBytes(const QString &value, int bytes)
{
    // Walks the text one character at a time and adds each character's Shift-JIS byte length. For
    // a 30-byte limit, one ASCII letter followed by fifteen double-byte characters stops after the
    // fourteenth: 1+28 = 29 bytes used, and the next character would make 31.
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < value.size();) {
        // A surrogate pair is taken as one two-unit character, so a character outside the basic
        // plane is measured and cut as a whole. A high surrogate in the last position is taken
        // alone.
        const qsizetype len = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString ch = value.mid(i, len);
        const qsizetype size = Sjis::byteLength(ch);
        // The loop stops at the first character that does not fit rather than skipping it, so the
        // result is always a prefix of the input.
        if (used + size > bytes)
            break;
        out += ch;
        used += size;
        i += len;
    }
    return out;
}

// Byte limit for a nickname in Shift-JIS; ChangeNickname warns above it and cuts the text down to
// it.
constexpr int kNicknameBytes = 30;
// Base window title. The login caption is appended to it on login and on an own nickname change,
// and the title is reset to it on logout.
const char *const kTitle = "ザワメキβ";
}  // namespace

// ---------------------------------------------------------------------------
// Wiring

void TMainForm::wireLobby()
{
    // Time source for log lines and the chat time suffix; AddLog and ChatTimeSuffix fall back to
    // the current time when it is empty.
    LobbyClock = [] { return QDateTime::currentDateTime(); };
    // Locale handed to LogTimeStamp for every log line.
    LogLocale = QLocale::system();

    // Windows that live as long as this one.
    LoginMsgForm = new TLoginMsgForm(this);
    ProfileForm = new TProfileForm(this);
    LoginForm = new TLoginForm(this);
    // Cancelling the login window logs the client out, which ends the attempt that is still
    // running.
    LoginForm->OnCancel = [this] { ZWClient->LogOut(); };

    // The manager calls this factory whenever it needs a window for a peer. Each form is parented
    // to the main window and gets the raw Option pointer.
    PrvMsg = std::make_unique<TPrvMsgManager>(
        ZWClient, [this](const QByteArray &peerID, const QString &caption) -> TPrvMsgView * {
            auto *form = new TPrvMsgForm(ZWClient, peerID, Option.get(), this);
            form->setWindowTitle(caption);
            return form;
        });

    // The client's lobby events.
    ZWClient->OnLogin = [this](TZWClient *Sender) { ZWClientLogin(Sender); };
    ZWClient->OnLogOut = [this](TZWClient *Sender) { ZWClientLogOut(Sender); };
    // Each client callback only forwards to the matching TMainForm handler, so these handlers run
    // whenever the client raises the event.
    ZWClient->OnLoginError = [this](TZWClient *Sender, int Error) { ZWClientLoginError(Sender, Error); };
    ZWClient->OnChat = [this](TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes) {
        ZWClientChat(Sender, FromID, ChatMes);
    };
    ZWClient->OnPrivateMessage = [this](TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes) {
        ZWClientPrivateMessage(Sender, FromID, ChatMes);
    };
    ZWClient->OnUserList = [this](TZWClient *Sender, const TUserList &UserList) { ZWClientUserList(Sender, UserList); };
    ZWClient->OnUserLogin = [this](TZWClient *Sender, TUser *NewUser) { ZWClientUserLogin(Sender, NewUser); };
    ZWClient->OnUserLogout = [this](TZWClient *Sender, TUser *DelUser) { ZWClientUserLogout(Sender, DelUser); };
    ZWClient->OnUserNotify = [this](TZWClient *Sender, TUser *AUser, TUNItem UNType) {
        ZWClientUserNotify(Sender, AUser, UNType);
    };
    ZWClient->OnError = [this](TZWClient *Sender, int ErrorCode, const QByteArray &Msg) {
        ZWClientError(Sender, ErrorCode, Msg);
    };
    ZWClient->OnLoginMsg = [this](TZWClient *Sender, const QByteArray &AMsg) { ZWClientLoginMsg(Sender, AMsg); };
    ZWClient->OnProfile = [this](TZWClient *Sender, TUser *AUser, const QByteArray &Profile) {
        ZWClientProfile(Sender, AUser, Profile);
    };

    // The user list's context menu and its actions.
    actSendMessage = lobbyAction(this, "actSendMessage", QStringLiteral("メッセージを送信"),
                                 QStringLiteral("プライベートメッセージを送ります"));
    actCopyNick = lobbyAction(this, "actCopyNick", QStringLiteral("ユーザー名をコピー"),
                              QStringLiteral("このユーザーのニックネームをコピーします"));
    actAddBlackList = lobbyAction(this, "actAddBlackList", QStringLiteral("ブラックリストに入れる"),
                                  QStringLiteral("このユーザーを無視の対象にします"));
    actShowProfile = lobbyAction(this, "actShowProfile", QStringLiteral("プロフィールを見る"),
                                 QStringLiteral("このユーザーのプロフィールを参照します"));
    actClearChatLog = lobbyAction(this, "actClearChatLog", QStringLiteral("チャット画面をクリア"),
                                  QStringLiteral("チャット画面のログを消去します"));
    // The user-list menu holds the shared user actions; UpdateUserActions enables or disables all
    // of its non-separator entries together.
    PMnLvUsers = new QMenu(this);
    PMnLvUsers->setObjectName(QStringLiteral("PMnLvUsers"));
    PMnLvUsers->addAction(actSendMessage);
    // The file-sending action is added only when it already exists at this point in the wiring.
    if (actSendFile)
        PMnLvUsers->addAction(actSendFile);
    PMnLvUsers->addAction(actCopyNick);
    PMnLvUsers->addSeparator();
    PMnLvUsers->addAction(actAddBlackList);
    PMnLvUsers->addAction(actShowProfile);
    // Refreshing on aboutToShow keeps the entries in step with the current target even when the
    // selection itself did not change.
    connect(PMnLvUsers, &QMenu::aboutToShow, this, &TMainForm::UpdateUserActions);
    connect(actSendMessage, &QAction::triggered, this, &TMainForm::actSendMessageExecute);
    connect(actCopyNick, &QAction::triggered, this, &TMainForm::actCopyNickExecute);
    connect(actAddBlackList, &QAction::triggered, this, &TMainForm::actAddBlackListExecute);
    connect(actShowProfile, &QAction::triggered, this, &TMainForm::actShowProfileExecute);
    connect(actClearChatLog, &QAction::triggered, this, &TMainForm::actClearChatLogExecute);

    // The shared user actions work on the user list's selection; the room
    // window's member menu wraps this for its own list.
    UserActionTargetID = [this] { return LobbyPage->SelectedUserID(); };

    QTreeWidget *lvUser = LobbyPage->lvUser;
    // A tree widget reports the context-menu position in viewport coordinates, so the menu is
    // mapped from the viewport and not from the widget.
    connect(lvUser, &QWidget::customContextMenuRequested, this, [this, lvUser](const QPoint &pos) {
        PMnLvUsers->popup(lvUser->viewport()->mapToGlobal(pos));
    });
    // Selection changes re-evaluate the actions, so they follow the selected user also outside the
    // menu.
    connect(lvUser, &QTreeWidget::itemSelectionChanged, this, &TMainForm::UpdateUserActions);

    // The lobby page's controls.
    connect(LobbyPage->edComment, &QLineEdit::returnPressed, this, &TMainForm::EdCommentKeyDown);
    // The custom policy is what makes the line edit emit customContextMenuRequested instead of
    // showing its own menu.
    LobbyPage->edComment->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LobbyPage->edComment, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QLineEdit *edit = LobbyPage->edComment;
        // A fresh standard menu (cut, copy, paste and so on) is built for each request, with the
        // chat-clearing action added below it.
        QMenu *menu = edit->createStandardContextMenu();
        menu->addSeparator();
        menu->addAction(actClearChatLog);
        // Because a new menu is created each time, it is set to delete itself once it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(edit->mapToGlobal(pos));
    });
    // `activated` fires only on a user's choice, so the status changes made in code at login, at
    // logout and by the idle target send nothing through this slot.
    connect(LobbyPage->cmbStat, &QComboBox::activated, this, &TMainForm::cmbStatSelect);
    // Clicking the server message strip opens the full login message window (see
    // REditSvrMsgMouseDown).
    connect(LobbyPage, &TLobbyPage::svrMsgPressed, this, &TMainForm::REditSvrMsgMouseDown);

    // Black list panel.
    PMnBlackList = new QMenu(this);
    PMnBlackList->setObjectName(QStringLiteral("PMnBlackList"));
    mnDelBLItem = lobbyAction(this, "mnDelBLItem", QStringLiteral("削除"), QStringLiteral("この人をブラックリストから外します"));
    mnDelBLAll = lobbyAction(this, "mnDelBLAll", QStringLiteral("全て削除"), QStringLiteral("ブラックリストをクリアします"));
    PMnBlackList->addAction(mnDelBLItem);
    PMnBlackList->addSeparator();
    PMnBlackList->addAction(mnDelBLAll);
    // Before the black-list menu opens, its single-item delete is enabled only when a row is
    // selected.
    connect(PMnBlackList, &QMenu::aboutToShow, this, &TMainForm::PMnBlackListPopup);
    connect(mnDelBLItem, &QAction::triggered, this, &TMainForm::mnDelBLItemClick);
    connect(mnDelBLAll, &QAction::triggered, this, &TMainForm::mnDelBLAllClick);
    QTreeWidget *lvBlackList = LobbyPage->lvBlackList;
    connect(lvBlackList, &QWidget::customContextMenuRequested, this, [this, lvBlackList](const QPoint &pos) {
        PMnBlackList->popup(lvBlackList->viewport()->mapToGlobal(pos));
    });

    // Login, logout, nickname, profile.
    connect(ActLogin, &QAction::triggered, this, &TMainForm::ActLoginExecute);
    connect(ActLogOut, &QAction::triggered, this, &TMainForm::ActLogOutExecute);
    connect(btnChangeNick, &QToolButton::clicked, this, &TMainForm::btnChangeNickClick);
    // Enter in the nickname box applies the typed nickname, like the change button. The filter
    // swallows the key and is owned by the box.
    edNickname->installEventFilter(new EnterKeyFilter(edNickname, [this] { edNicknameAcceptText(); }));
    connect(ActEditProfile, &QAction::triggered, this, &TMainForm::actEditProfileExecute);

    // The initial enabled states follow the client's current login state and selection.
    UpdateLoginActions();
    UpdateUserActions();
}

// ---------------------------------------------------------------------------
// Log line and time texts

QString TMainForm::LogLine(const QDateTime &now, const QLocale &locale, const QString &line)
{
    // Prefixes the line with the stamp from LogTimeStamp and a colon-space separator, as in
    // "<stamp>: ログイン成功".
    return LogTimeStamp(now, locale) + QStringLiteral(": ") + line;
}

void TMainForm::AddLog(const QString &line)
{
    // Every log line is stamped with LobbyClock's time, or the current time when no clock is set,
    // and with LogLocale.
    LogPage->AddLine(LogLine(LobbyClock ? LobbyClock() : QDateTime::currentDateTime(), LogLocale, line));
}

QString TMainForm::ChatTimeSuffixAt(const QDateTime &now)
{
    // Month, day and hour are not padded, and only the minute is padded to two digits: hour 9 and
    // minute 7 give "9:07" inside the brackets, after a leading space.
    return QStringLiteral(" (%1/%2 %3:%4)")
        .arg(now.date().month())
        .arg(now.date().day())
        .arg(now.time().hour())
        .arg(now.time().minute(), 2, 10, QLatin1Char('0'));
}

QString TMainForm::ChatTimeSuffix() const
{
    // The suffix is empty when there are no options or when including the time is switched off, so
    // chat lines then end with the message.
    if (!Option || !Option->IncludeTime)
        return {};
    return ChatTimeSuffixAt(LobbyClock ? LobbyClock() : QDateTime::currentDateTime());
}

QString TMainForm::UserCountText(int count)
{
    // A count of 12 gives "12 人がログイン中"; it is used as the login-info panel's title.
    return QString::number(count) + QStringLiteral(" 人がログイン中");
}

QString TMainForm::LoggedInCaption(const QByteArray &id, const QByteArray &nick)
{
    // Both the ID and the nickname are decoded from Shift-JIS, and the result is appended to the
    // base title.
    return QStringLiteral(" [ID] %1 - [Nickname] %2").arg(text(id), text(nick));
}

const TUserRow *TMainForm::FindUserRow(const QByteArray &id) const
{
    return LobbyPage->FindUserRow(id);
}

// ---------------------------------------------------------------------------
// Users

void TMainForm::ZWClientUserList(TZWClient *, const TUserList &UserList)
{
    // Each user in the list becomes a row with ID, nickname, room, status and login time. The
    // panel count is then taken from the page's rows rather than from the client.
    for (const auto &user : UserList) {
        TUserRow row;
        row.ID = user->ID;
        row.Nick = user->Nick;
        row.Room = user->Room;
        row.Stat = user->Stat;
        row.LoginTime = user->LoginTime;
        LobbyPage->AddUserRow(row);
    }
    LobbyPage->DPnlLoginInfo->setWindowTitle(UserCountText(int(LobbyPage->UserRows().size())));
    UpdateUserActions();
}

// A user who just logged in gets a row with only ID, nickname and login time; room and status keep
// the row's defaults until a notify fills them in.
void TMainForm::ZWClientUserLogin(TZWClient *Sender, TUser *NewUser)
{
    if (!NewUser)
        return;
    TUserRow row;
    row.ID = NewUser->ID;
    row.Nick = NewUser->Nick;
    row.LoginTime = NewUser->LoginTime;
    LobbyPage->AddUserRow(row);
    PlaySoundEvent(seLobbyLogin);
    // Here the count comes from the client's UserCount, not from the page's rows.
    LobbyPage->DPnlLoginInfo->setWindowTitle(UserCountText(Sender->UserCount()));
}

void TMainForm::ZWClientUserLogout(TZWClient *Sender, TUser *DelUser)
{
    if (!DelUser)
        return;
    const QByteArray id = DelUser->ID;
    LobbyPage->RemoveUserRow(id);
    // The private-message manager is told to drop the leaving peer.
    PrvMsg->Remove(id);
    PlaySoundEvent(seLobbyLogout);
    // The title shows one less than the client's UserCount at the time this event arrives.
    LobbyPage->DPnlLoginInfo->setWindowTitle(UserCountText(Sender->UserCount() - 1));
    UpdateUserActions();
}

void TMainForm::ZWClientUserNotify(TZWClient *Sender, TUser *AUser, TUNItem UNType)
{
    if (!AUser)
        return;
    // A user without a row is still handled: the list is repainted, and the room side is still
    // told.
    TUserRow *row = LobbyPage->FindUserRow(AUser->ID);
    switch (UNType) {
    case unStat:
        if (row)
            row->Stat = AUser->Stat;
        LobbyPage->RepaintUsers();
        break;
    case unRoom:
        if (row)
            row->Room = AUser->Room;
        LobbyPage->RepaintUsers();
        break;
    case unNick:
        if (row)
            row->Nick = AUser->Nick;
        LobbyPage->RepaintUsers();
        // Only the user's own nickname change rebuilds the title and re-enables the change button,
        // which ChangeNickname disables while a change is pending.
        if (AUser->ID == Sender->ID()) {
            setWindowTitle(QString::fromUtf8(kTitle) + LoggedInCaption(Sender->ID(), AUser->Nick));
            btnChangeNick->setEnabled(true);
        }
        break;
    }
    // The room part: the room window's member and the room list.
    RoomsUserNotify(AUser, UNType);
}

void TMainForm::cmbStatSelect(int index)
{
    // The status byte sent is the combo index itself. Indexes outside the box, such as -1, are
    // ignored.
    if (index < 0 || index >= LobbyPage->cmbStat->count())
        return;
    ZWClient->SetStat(quint8(index));
    // The own row takes the new status at once instead of waiting for the server's notify.
    if (TUserRow *row = LobbyPage->FindUserRow(ZWClient->ID()))
        row->Stat = quint8(index);
    LobbyPage->RepaintUsers();
}

// ---------------------------------------------------------------------------
// User-list actions

void TMainForm::UpdateUserActions()
{
    // Calls that come before wireLobby has built the menu do nothing.
    if (!PMnLvUsers)
        return;
    // The target comes from UserActionTargetID, which the room window can replace, and falls back
    // to the lobby selection. The actions are enabled only for a selected user other than oneself.
    const QByteArray id = UserActionTargetID ? UserActionTargetID() : LobbyPage->SelectedUserID();
    const bool enabled = !id.isEmpty() && id != ZWClient->ID();
    for (QAction *a : PMnLvUsers->actions())
        if (!a->isSeparator())
            a->setEnabled(enabled);
}

QByteArray TMainForm::UserActionTarget() const
{
    // An empty result means no user, or oneself; every caller treats empty as nothing to do.
    const QByteArray id = UserActionTargetID ? UserActionTargetID() : LobbyPage->SelectedUserID();
    if (id.isEmpty() || id == ZWClient->ID())
        return {};
    return id;
}

void TMainForm::actCopyNickExecute()
{
    const QByteArray id = UserActionTarget();
    if (id.isEmpty())
        return;
    const TUserRow *row = LobbyPage->FindUserRow(id);
    // The lobby row's nickname is used when there is one; otherwise the client's nickname for the
    // ID is used.
    const QString nick = row ? row->NickText() : text(ZWClient->NickOf(id));
    QGuiApplication::clipboard()->setText(nick);
}

void TMainForm::actSendMessageExecute()
{
    const QByteArray id = UserActionTarget();
    if (!id.isEmpty())
        PrvMsg->Open(id);
}

// ---------------------------------------------------------------------------
// Chat

void TMainForm::EdCommentKeyDown()
{
    // Empty input and a disabled box (logged out) send nothing. The own line is echoed locally in
    // the self colour before it is sent, and it gets no time suffix.
    QLineEdit *edit = LobbyPage->edComment;
    const QString line = edit->text();
    if (line.isEmpty() || !edit->isEnabled())
        return;
    LobbyPage->REditChat->appendLine(text(ZWClient->Nick()) + QStringLiteral(" > ") + line, ThemeColor().Self());
    // The line goes out in Shift-JIS, and the box is cleared only after SendChat returns.
    ZWClient->SendChat(Sjis::encode(line));
    edit->clear();
}

void TMainForm::ZWClientChat(TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes)
{
    // Black-listed senders are dropped before display and before any sound, reaction or flashing.
    if (BlackList.isListed(FromID))
        return;
    const QString message = text(ChatMes);
    LobbyPage->REditChat->appendLine(text(Sender->NickOf(FromID)) + QStringLiteral(" > ") + message + ChatTimeSuffix(),
                                     ThemeColor().Other());
    // The attention step comes last because the word reaction can run a nested event loop; nothing
    // after it touches this object.
    LobbyChatAttention(message);
}

void TMainForm::actClearChatLogExecute()
{
    // The chat view is cleared only when the user confirms.
    if (Dialogs::instance().ask(this, QStringLiteral("チャット画面をクリアします")))
        LobbyPage->REditChat->clear();
}

void TMainForm::ZWClientLoginMsg(TZWClient *, const QByteArray &AMsg)
{
    QString message = text(AMsg);
    // The server marks line breaks with a literal backslash-n. With "A\nB", the strip shows only
    // "A" and the login message window gets both lines.
    message.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    TRKRichEdit *line = LobbyPage->REditSvrMsg;
    line->clear();
    line->appendLine(message.section(QStringLiteral("\r\n"), 0, 0), line->palette().color(QPalette::Text));
    LoginMsgForm->SetMessage(message);
}

void TMainForm::REditSvrMsgMouseDown()
{
    // Before login there is no message to show, so the click is ignored.
    if (!ZWClient->LoggedIn())
        return;
    LoginMsgForm->show();
    LoginMsgForm->raise();
}

// ---------------------------------------------------------------------------
// Login and logout

void TMainForm::UpdateLoginActions()
{
    const bool in = ZWClient->LoggedIn();
    ActLogin->setEnabled(!in);
    ActLogOut->setEnabled(in);
}

void TMainForm::ActLoginExecute()
{
    // The address, user ID and password must all be set. The port is not checked here.
    if (!Option || Option->ServerAddress.isEmpty() || Option->UserID.isEmpty() || Option->Password.isEmpty()) {
        Dialogs::instance().messageBox(this, QStringLiteral("ロビーサーバまたはユーザー名、パスワードを設定してください"),
                                       Dialogs::defaultTitle(), Dialogs::Warning, Dialogs::Ok);
        return;
    }
    try {
        // Port, address and profile are all set on the client before Connect is called.
        ZWClient->SetPort(Option->ServerPort);
        ZWClient->SetAddr(Option->ServerAddress);
        ZWClient->SetProfileStr(Sjis::encode(TProfileForm::ToWire(Option->Profile)));
        // ZWClientLoginError increments LoginErrorCount. Comparing it with this snapshot shows
        // whether Connect reported an error before returning.
        const int errorsBefore = LoginErrorCount;
        ZWClient->Connect(Sjis::encode(Option->UserID), Sjis::encode(Option->Password), Sjis::encode(Option->Nickname));
        // An attempt refused at once (one is still running) has been told already.
        if (LoginErrorCount != errorsBefore)
            return;
        // The modal login window stays up until ZWClientLogin or ZWClientLoginError closes it, or
        // until its cancel logs the client out.
        LoginForm->ShowModal();
    } catch (const EZWClientException &e) {
        // A client exception shows its own message and then runs the no-connection error path.
        // That path counts the error, shows its own dialog, writes the log line and closes the
        // login window.
        Dialogs::instance().messageBox(this, e.Message(), Dialogs::defaultTitle(), Dialogs::Critical, Dialogs::Ok);
        ZWClientLoginError(ZWClient, TZWClient::LoginErrNoConnection);
        LoginForm->CloseWindow();
    }
}

void TMainForm::ActLogOutExecute()
{
    ZWClient->LogOut();
}

// Unknown codes give an empty text. The caller then shows no dialog but still counts and logs the
// failure.
QString TMainForm::LoginErrorText(int error)
{
    switch (error) {
    case TZWClient::LoginErrIdInUse: return QStringLiteral("同じIDの人が既にログインしています");
    case TZWClient::LoginErrVersion: return QStringLiteral("バージョンが合いません");
    case TZWClient::LoginErrServerFull: return QStringLiteral("サーバが一杯で入れません");
    case TZWClient::LoginErrNoConnection: return QStringLiteral("ロビーサーバに接続できませんでした");
    default: return {};
    }
}

void TMainForm::ZWClientLogin(TZWClient *Sender)
{
    LoginForm->CloseWindow();
    PlaySoundEvent(seSelfLogin);
    // The account box stays locked for as long as the login lasts and is unlocked again on logout.
    cmbAccounts->setEnabled(false);
    LobbyPage->edComment->setEnabled(true);
    LobbyPage->edComment->clear();
    {
        // The status box is enabled and reset to the first status with its signals blocked, so no
        // listener treats this as a choice made by the user.
        const QSignalBlocker block(LobbyPage->cmbStat);
        LobbyPage->cmbStat->setEnabled(true);
        LobbyPage->cmbStat->setCurrentIndex(0);
    }
    // The room window closed with its input line enabled; the room list's vacant rows.
    RoomsLogin();
    // The idle watch starts only once the login has succeeded; ZWClientLogOut stops it.
    IdleLogin();
    UpdateStatusBar();
    // The caption is appended to the current title, which logout resets to the base title.
    setWindowTitle(windowTitle() + LoggedInCaption(Sender->ID(), Sender->Nick()));
    AddLog(QStringLiteral("ログイン成功"));
    UpdateLoginActions();
    btnChangeNick->setEnabled(true);
}

void TMainForm::ZWClientLoginError(TZWClient *, int Error)
{
    // Every login failure is counted, including the one raised from ActLoginExecute's catch;
    // ActLoginExecute relies on this count.
    ++LoginErrorCount;
    const QString message = LoginErrorText(Error);
    if (!message.isEmpty()) {
        // Failure to connect is shown as critical, and the other known errors as warnings.
        const bool noConnection = Error == TZWClient::LoginErrNoConnection;
        Dialogs::instance().messageBox(this, message, Dialogs::defaultTitle(),
                                       noConnection ? Dialogs::Critical : Dialogs::Warning, Dialogs::Ok);
    }
    AddLog(QStringLiteral("エラー: ログインに失敗しました"));
    LoginForm->CloseWindow();
}

void TMainForm::ZWClientLogOut(TZWClient *)
{
    AddLog(QStringLiteral("サーバから切断されました"));
    PlaySoundEvent(seSelfLogout);
    setWindowTitle(QString::fromUtf8(kTitle));
    LobbyPage->edComment->setEnabled(false);
    // The input box is disabled and shows the prompt text, so EdCommentKeyDown ignores it until
    // the next login.
    LobbyPage->edComment->setText(QStringLiteral("ここに発言を入れてください"));
    // The room window closed with its input line disabled; the room list emptied.
    RoomsLogout();
    LobbyPage->ClearUserRows();
    PrvMsg->Clear();
    LobbyPage->REditSvrMsg->clear();
    {
        const QSignalBlocker block(LobbyPage->cmbStat);
        // Index -1 leaves the status box blank. Signals are blocked as at login.
        LobbyPage->cmbStat->setCurrentIndex(-1);
        LobbyPage->cmbStat->setEnabled(false);
    }
    IdleLogout();
    LobbyPage->DPnlLoginInfo->setWindowTitle(QString());
    cmbAccounts->setEnabled(true);
    UpdateStatusBar();
    UpdateLoginActions();
    UpdateUserActions();
    // A nickname change that was under way has ended with the connection.
    btnChangeNick->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Nickname

void TMainForm::btnChangeNickClick()
{
    // The button and Enter in the box both go through ChangeNickname.
    ChangeNickname(edNickname->text());
}

void TMainForm::edNicknameAcceptText()
{
    ChangeNickname(edNickname->text());
}

void TMainForm::ChangeNickname(const QString &typed)
{
    // If the typed nickname encodes to the client's current nickname, it returns at once, with no
    // warning or cut.
    if (Sjis::encode(typed) == ZWClient->Nick())
        return;
    // An over-long nickname is warned about first and then cut, so a 35-byte entry becomes at most
    // 30 bytes.
    if (Sjis::byteLength(typed) > kNicknameBytes)
        Dialogs::instance().messageBox(this, QStringLiteral("ニックネームが長すぎるので途中でカットされます"),
                                       Dialogs::defaultTitle(), Dialogs::Warning, Dialogs::Ok);
    const QString nick = cutToBytes(typed, kNicknameBytes);
    // The cut nickname is stored in the options even when logged out, so the next login uses it.
    if (Option)
        Option->Nickname = nick;
    edNickname->setText(nick);
    // When logged out, storing the nickname and updating the box is all that happens.
    if (!ZWClient->LoggedIn())
        return;
    // What the client compares with its nickname: nothing is sent when equal.
    QByteArray sent = Sjis::encode(nick);
    // `sent` mirrors the nickname the client will compare, with blanks normalised and angle
    // brackets escaped. ChangeNick itself still receives the plain encoding.
    NormalizeBlanks(sent);
    sent = EscapeAngleBrackets(sent);
    try {
        ZWClient->ChangeNick(Sjis::encode(nick));
    } catch (const EZWClientException &e) {
        // If ChangeNick throws, the error is shown and the button stays enabled, since no change
        // is pending.
        Dialogs::instance().error(this, e.Message());
        return;
    }
    // When the prepared nickname differs from the client's, a change is pending, and the button
    // stays disabled until the own unNick notify, error 210 or logout enables it again.
    if (sent != ZWClient->Nick())
        btnChangeNick->setEnabled(false);
}

void TMainForm::ZWClientError(TZWClient *Sender, int ErrorCode, const QByteArray &Msg)
{
    // Only error code 210 is handled here; its dialog reports Msg as a nickname that another user
    // already has.
    if (ErrorCode != 210)
        return;
    Dialogs::instance().messageBox(this, text(Msg) + QStringLiteral(" というニックネームは他の人が使っています"),
                                   Dialogs::defaultTitle(), Dialogs::Warning, Dialogs::Ok);
    // The box and the options go back to the client's current nickname.
    const QString nick = text(Sender->Nick());
    edNickname->setText(nick);
    // The next login uses the nickname the box shows again.
    if (Option)
        Option->Nickname = nick;
    btnChangeNick->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Black list

void TMainForm::RefreshBlackList()
{
    LobbyPage->SetBlackList(BlackList.texts());
}

void TMainForm::actAddBlackListExecute()
{
    // This reads the lobby list's selection directly rather than UserActionTarget. The panel is
    // refreshed only when add reports that the ID was added.
    const QByteArray id = LobbyPage->SelectedUserID();
    if (id.isEmpty())
        return;
    if (BlackList.add(id))
        RefreshBlackList();
}

void TMainForm::PMnBlackListPopup()
{
    // The clear-all entry is always enabled, even when the list is empty.
    mnDelBLItem->setEnabled(LobbyPage->SelectedBlackListRow() >= 0);
    mnDelBLAll->setEnabled(true);
}

void TMainForm::mnDelBLItemClick()
{
    const int row = LobbyPage->SelectedBlackListRow();
    // The panel's row index is used as the index into BlackList, after a bounds check against its
    // count.
    if (row < 0 || row >= BlackList.count())
        return;
    BlackList.removeAt(row);
    RefreshBlackList();
}

void TMainForm::mnDelBLAllClick()
{
    // The whole list is cleared only after confirmation.
    if (!Dialogs::instance().ask(this, QStringLiteral("ブラックリストをクリアしても良いですか？")))
        return;
    BlackList.clear();
    RefreshBlackList();
}

// ---------------------------------------------------------------------------
// Profiles

void TMainForm::actEditProfileExecute()
{
    if (!Option)
        return;
    // A local modal editor is used for editing, separate from the profile viewer window.
    TProfileForm editor(this);
    editor.SetEditMode(Option->Profile);
    // Option is checked again after exec, because the dialog runs a nested event loop.
    if (editor.exec() != QDialog::Accepted || !Option)
        return;
    Option->Profile = editor.ProfileText();
    // The edited profile is stored in the options and handed to the client in wire form and
    // Shift-JIS.
    ZWClient->SetProfileStr(Sjis::encode(TProfileForm::ToWire(Option->Profile)));
}

void TMainForm::actShowProfileExecute()
{
    // Only users with a lobby row can be looked up. The request and the form's header are sent
    // now; the form is shown when ZWClientProfile delivers the answer.
    const QByteArray id = UserActionTarget();
    const TUserRow *row = id.isEmpty() ? nullptr : LobbyPage->FindUserRow(id);
    if (!row)
        return;
    const QString nick = row->NickText();
    const QString loginTime = text(row->LoginTime);
    ZWClient->RequestProfile(id);
    ProfileForm->SetRequest(text(id), nick, loginTime);
}

void TMainForm::ZWClientProfile(TZWClient *, TUser *, const QByteArray &Profile)
{
    // Each profile answer fills the viewer and brings it forward, whichever user it belongs to.
    ProfileForm->SetAnswer(text(Profile));
    ProfileForm->show();
    ProfileForm->raise();
}

// ---------------------------------------------------------------------------
// Private messages

void TMainForm::ZWClientPrivateMessage(TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes)
{
    // Rejecting private messages, or a black-listed sender, drops the message completely,
    // including its sound.
    if (ActRejectPrvMsg->isChecked() || BlackList.isListed(FromID))
        return;
    // The sound, the bringing forward and the alert can let other events run. `self` guards the
    // delivery that comes after them.
    QPointer<TMainForm> self(this);
    PlaySoundEvent(sePrvMsg);
    // Bringing a minimised window forward would restore it; it stays down and
    // the alert window tells of the message instead.
    const bool minimised = isMinimized() || (TrayMode() && isHidden());
    if (ActTopMostOnMsg->isChecked() && !minimised)
        Platform::instance().bringToFront(this);
    if (minimised) {
        // Only the latest message is shown in the alert: it is cleared first, then filled with the
        // bold sender nickname and the text with its literal backslash-n turned into line breaks.
        QString message = text(ChatMes);
        message.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
        AlertWindow->ClearMessages();
        AlertWindow->AddMessage(QStringLiteral("<b>") + text(Sender->NickOf(FromID)) + QStringLiteral("</b> さん:<br><br>")
                                + message);
        AlertWindow->ShowAlert();
    }
    // The message is handed to the manager even while minimised, so its window gets it whether or
    // not the alert was shown.
    if (self)
        PrvMsg->Deliver(FromID, ChatMes);
}

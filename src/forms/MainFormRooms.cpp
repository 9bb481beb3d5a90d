// The main window's side of the rooms: the room list on the lobby page,
// opening and entering rooms from it, the room notifications of the lobby
// client and the routing of the own room's traffic to the room window.
#include "MainForm.h"

#include "ConfigRoomForm.h"
#include "Dialogs.h"
#include "LobbyPage.h"
#include "RKRichEdit.h"
#include "RoomForm.h"
#include "RoomListView.h"
#include "Sjis.h"
#include "ZWClient.h"

#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {
QString text(const QByteArray &bytes) { return Sjis::decode(bytes); }

QByteArray field(const QString &value, int bytes) { return Sjis::cut(Sjis::encode(value), bytes); }
}  // namespace

// Builds the room list view inside the lobby page's host and hands the client's five room
// callbacks to the handlers below. LobbyPage and ZWClient are both dereferenced, so they must
// exist before this runs. Assigning a callback replaces any handler the client held before.
void TMainForm::wireRooms()
{
    lvRooms = new TRoomListView(LobbyPage->RoomListHost);
    LobbyPage->RoomListHost->layout()->addWidget(lvRooms);
    // Each row's hint text comes from lvRoomsGetHint, which reads the lobby's user rows at the
    // moment the hint is asked for.
    lvRooms->Model()->HintText = [this](const TRoomRow &row) { return lvRoomsGetHint(row); };
    connect(lvRooms, &QAbstractItemView::doubleClicked, this, [this] { lvRoomsDblClick(); });

    ZWClient->OnRoomNotify = [this](TZWClient *Sender, const TRoomPayload &ARoom, int Stat) {
        ZWClientRoomNotify(Sender, ARoom, Stat);
    };
    ZWClient->OnRoomInOut = [this](TZWClient *Sender, TUser *AUser, const QString &InOut) {
        ZWClientRoomInOut(Sender, AUser, InOut);
    };
    ZWClient->OnRoomUsers = [this](TZWClient *Sender, const QList<QByteArray> &UserList) {
        ZWClientRoomUsers(Sender, UserList);
    };
    ZWClient->OnRoomChat = [this](TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes) {
        ZWClientRoomChat(Sender, FromID, ChatMes);
    };
    ZWClient->OnSetLeader = [this](TZWClient *Sender, TUser *NewLeader) { ZWClientSetLeader(Sender, NewLeader); };
}

void TMainForm::CreateConfigRoomForm()
{
    // The dialog is created once, on first use, from the room-names file in the base folder. Later
    // calls keep the existing dialog and its history.
    if (!ConfigRoomForm)
        ConfigRoomForm = std::make_unique<TConfigRoomForm>(BaseFile(QString::fromLatin1(kRoomNamesFileName)));
}

void TMainForm::SetUpRoomForm()
{
    // This hookup runs once per client. If the room window is already bound to the current
    // ZWClient, nothing is repeated, so the target provider below is never wrapped twice.
    if (!RoomForm || RoomForm->Client() == ZWClient)
        return;
    RoomForm->SetClient(ZWClient);
    RoomForm->SetConfigForm(ConfigRoomForm.get());
    RoomForm->REditChat->setPopupMenu(PMnRoomChat);
    // The lobby's shared user actions, in the order of the user list's menu.
    QList<QAction *> shared;
    // Actions are looked up by object name, and a name that isn't found is skipped. actSendFile is
    // created in wireTransfer, so it is only shared if that ran first.
    for (const char *name : {"actSendMessage", "actSendFile", "actCopyNick"})
        if (auto *action = findChild<QAction *>(QLatin1String(name)))
            shared << action;
    RoomForm->SetSharedUserActions(shared);
    // The shared actions are re-enabled or disabled each time the member menu is about to open.
    connect(RoomForm->PMnOnMember, &QMenu::aboutToShow, this, [this] { UpdateUserActions(); });
    // Those actions work on the selected member when the member menu raised them.
    auto lobbyTarget = UserActionTargetID;
    // Wraps the earlier target provider instead of replacing it. While the member menu is active,
    // the target is the selected member's ID, or empty if no member is selected. Otherwise the
    // lobby provider answers, or an empty ID if there was none. Callers such as actSendFileExecute
    // treat an empty ID as no target.
    UserActionTargetID = [this, lobbyTarget]() -> QByteArray {
        if (RoomForm && RoomForm->MemberMenuActive()) {
            const TRoomMember *member = RoomForm->SelectedMember();
            return member ? member->ID : QByteArray();
        }
        return lobbyTarget ? lobbyTarget() : QByteArray();
    };
}

// ---------------------------------------------------------------------------
// Login and logout

void TMainForm::RoomsLogin()
{
    // On login the room window is closed and its comment field turned back on. The room list
    // returns to its reset state, while logout clears it instead.
    if (RoomForm) {
        RoomForm->CloseRoom();
        RoomForm->edComment->setEnabled(true);
    }
    RoomListReset();
}

void TMainForm::RoomsLogout()
{
    if (RoomForm) {
        RoomForm->CloseRoom();
        RoomForm->edComment->setEnabled(false);
    }
    RoomListClear();
}

void TMainForm::RoomListReset()
{
    lvRooms->Model()->Reset();
}

void TMainForm::RoomListClear()
{
    lvRooms->Model()->Clear();
}

void TMainForm::RoomsUserNotify(TUser *AUser, TUNItem UNType)
{
    if (!AUser)
        return;
    // Only a nick change touches the room window. The member with the same ID takes the new nick,
    // and members are repainted. Users who aren't members are ignored.
    if (UNType == unNick && RoomForm) {
        if (TRoomMember *member = RoomForm->FindMember(AUser->ID)) {
            member->Nick = AUser->Nick;
            RoomForm->RepaintMembers();
        }
    }
    // A room change only repaints the list; no model data changes here.
    if (UNType == unRoom)
        lvRooms->viewport()->update();
}

// ---------------------------------------------------------------------------
// Room list

QString TMainForm::lvRoomsGetHint(const TRoomRow &row) const
{
    // Vacant rows have no hint. Otherwise each lobby user whose Room equals the row's number is
    // added, followed by "; ". For example, A and B in room 3 give the prefix, then "A; B; ". With
    // no matching users only the prefix is returned.
    if (row.Vacant())
        return {};
    QString hint = QStringLiteral("[入室者] ");
    for (const TUserRow &user : LobbyPage->UserRows())
        if (user.Room == row.Number)
            hint += user.NickText() + QStringLiteral("; ");
    return hint;
}

void TMainForm::lvRoomsDblClick()
{
    // Double clicks are ignored while already in a room.
    if (ZWClient->InRoom())
        return;
    const TRoomRow *row = lvRooms->SelectedRow();
    if (!row)
        return;
    // Dialogs run a nested event loop that may change the list: keep values, not the row.
    const int number = row->Number;
    // A vacant row opens the room setup dialog, and cancelling stops here. Each field is cut to
    // its record width: leader 20 bytes, name and explanation 50, message 255, password 10.
    if (row->Vacant()) {
        if (!ConfigRoomForm || ConfigRoomForm->exec() == QDialog::Rejected)
            return;
        ConfigRoomForm->UpdateHistory();
        TRoomRecord room;
        room.Room = number;
        room.Leader = Sjis::cut(ZWClient->ID(), 20);
        room.Name = field(ConfigRoomForm->RoomName(), 50);
        room.Explanation = field(ConfigRoomForm->Explanation(), 50);
        room.Message = field(ConfigRoomForm->Message(), 255);
        room.MaxMembers = ConfigRoomForm->MaxMembers();
        room.Password = field(ConfigRoomForm->Password(), 10);
        ZWClient->CreateRoom(room);
        return;
    }
    // Rooms without a password are entered with an empty one. Otherwise the prompt's text is cut
    // to the same 10 bytes used when a room is created.
    if (!row->Password) {
        ZWClient->EnterRoom(number, QByteArray());
        return;
    }
    QString password;
    if (!Dialogs::instance().inputBox(this, QStringLiteral("入室認証"), QStringLiteral("部屋のパスワードを入れてください"),
                                      password, true))
        return;
    ZWClient->EnterRoom(number, field(password, 10));
}

// ---------------------------------------------------------------------------
// Room notifications and the own room's traffic

void TMainForm::ZWClientRoomNotify(TZWClient *Sender, const TRoomPayload &ARoom, int Stat)
{
    // Removed rows become vacant, while added or updated rooms overwrite their row from the
    // payload. Created, joined and config refresh the room window from the sender's current
    // record. Only joining also shows the room's message in grey before the window is shown.
    // Kicked closes the window before warning. Any other Stat is ignored.
    switch (Stat) {
    case TZWClient::rnRemoved:
        lvRooms->Model()->SetVacant(ARoom.Room);
        break;
    case TZWClient::rnAdded:
    case TZWClient::rnUpdated:
        lvRooms->Model()->SetRoom(ARoom);
        break;
    case TZWClient::rnCreated:
    case TZWClient::rnJoined:
    case TZWClient::rnConfig: {
        if (!RoomForm)
            break;
        const TRoomRecord room = Sender->RoomRecord();
        RoomForm->SetRoom(room);
        if (Stat == TZWClient::rnJoined && !room.Message.isEmpty())
            RoomForm->AppendLine(text(room.Message), TRoomForm::Grey());
        RoomForm->ShowRoom();
        break;
    }
    case TZWClient::rnExists:
        Dialogs::instance().messageBox(this, QStringLiteral("他の人が一足先に部屋を作ってしまいました"),
                                       Dialogs::defaultTitle(), Dialogs::Warning, Dialogs::Ok);
        break;
    case TZWClient::rnKicked:
        if (RoomForm)
            RoomForm->CloseRoom();
        Dialogs::instance().messageBox(this, QStringLiteral("部屋を追放されました"), Dialogs::defaultTitle(),
                                       Dialogs::Warning, Dialogs::Ok);
        break;
    }
}

void TMainForm::ZWClientRoomInOut(TZWClient *, TUser *AUser, const QString &InOut)
{
    if (!RoomForm || !AUser)
        return;
    // Any InOut value other than "In" is handled as a leave, with its own sound.
    if (InOut == QLatin1String("In")) {
        RoomForm->AddMember(AUser->ID);
        PlaySoundEvent(seRoomEnter);
    } else {
        RoomForm->RemoveMember(AUser->ID);
        PlaySoundEvent(seRoomLeave);
    }
}

void TMainForm::ZWClientRoomUsers(TZWClient *, const QList<QByteArray> &UserList)
{
    // The member list is replaced as a whole by the IDs received.
    if (RoomForm)
        RoomForm->SetMembers(UserList);
}

void TMainForm::ZWClientSetLeader(TZWClient *, TUser *NewLeader)
{
    if (RoomForm && NewLeader)
        RoomForm->ChangeLeader(NewLeader->ID);
}

void TMainForm::ZWClientRoomChat(TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes)
{
    // Chat from a blacklisted ID is dropped before anything is shown. Otherwise the line reads
    // sender nick, " > ", message, then the time suffix. The attention check sees only the message
    // text.
    if (BlackList.isListed(FromID) || !RoomForm)
        return;
    RoomForm->AppendLine(text(Sender->NickOf(FromID)) + QStringLiteral(" > ") + text(ChatMes) + ChatTimeSuffix(),
                         ThemeColor().Other());
    RoomChatAttention(text(ChatMes));
}

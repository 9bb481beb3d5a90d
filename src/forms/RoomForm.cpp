/*
 * Implements the chat room window and the widget that draws its skin and lets the user drag the
 * frameless window. Each member entry (ID, nickname, tree row) lives in m_members, and the room
 * record m_room decides the title, which row is bold and whether the leader-only settings button
 * and menu items appear. Network actions go through m_client and are skipped when it is null. The
 * constructor lays out every control from a default TRoomSkin; LoadSkin then applies the mask,
 * which makes the window frameless and shaped, loads the background and button pictures, and
 * finally moves the controls to the skin's positions.
 */
#include "RoomForm.h"

#include "BitmapButton.h"
#include "ConfigRoomForm.h"
#include "Dialogs.h"
#include "RKRichEdit.h"
#include "SkinBitmaps.h"
#include "Sjis.h"
#include "ZWClient.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

namespace {
// Gives a widget the same text as tooltip and status tip, with the tooltip kept up for 7000 ms.
void setHint(QWidget *w, const QString &hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
    w->setToolTipDuration(7000);
}

// Turns room fields and nicknames into display text through Sjis::decode.
QString text(const QByteArray &bytes) { return Sjis::decode(bytes); }

// The glyph of the comment-check button: a speech balloon with a bar.
QIcon commentCheckGlyph()
{
    // Transparent 16×16 pixmap, so only the drawn balloon shows on the button.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath balloon;
    balloon.addRoundedRect(QRectF(1.5, 1.5, 13, 9), 3, 3);
    QPolygonF tail;
    tail << QPointF(4, 10) << QPointF(4, 14.5) << QPointF(8, 10);
    balloon.addPolygon(tail);
    // WindingFill plus simplified() merge the rounded box and the tail into one outline, so no
    // seam is stroked where they overlap.
    balloon.setFillRule(Qt::WindingFill);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(255, 230, 90));
    p.drawPath(balloon.simplified());
    p.setPen(QPen(QColor(200, 40, 30), 2));
    p.drawLine(QPointF(5, 6), QPointF(11, 6));
    return QIcon(pixmap);
}

// The file of that name in the folder, matched without regard to case.
QString skinFile(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // The folder is listed only when the exact name is missing.
    if (dir.exists(name))
        return dir.filePath(name);
    // Hidden files take part in the case-blind match.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    // With no match, the path of the name itself comes back, so the caller's load fails on it.
    return dir.filePath(name);
}
}  // namespace

// ---------------------------------------------------------------------------
// Skin surface

TSkinSurface::TSkinSurface(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RgnForm"));
}

void TSkinSurface::setPicture(const QPixmap &picture)
{
    // A null picture leaves the surface unpainted, so the form's grey background shows through.
    m_picture = picture;
    update();
}

void TSkinSurface::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    // Drawn unscaled at the top-left; ApplyMask gives the window the mask's size.
    p.drawPixmap(0, 0, m_picture);
}

void TSkinSurface::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // m_grab is the pointer's offset from the frame's top-left. A press at (500,300) with the
    // frame at (400,250) gives (100,50); moving to (520,310) then puts the window at (420,260).
    m_dragging = true;
    m_grab = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void TSkinSurface::mouseMoveEvent(QMouseEvent *event)
{
    // The window moves only while a drag that started here still has the left button held.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    window()->move(event->globalPosition().toPoint() - m_grab);
    event->accept();
}

void TSkinSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// Room window

TRoomForm::TRoomForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("RoomForm"));
    // This title stays until SetRoom sets the room's number and name.
    setWindowTitle(QStringLiteral("Initializeing..."));
    setMinimumSize(MinWidth, MinHeight);
    resize(PlainWidth, PlainHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    setAutoFillBackground(true);

    // The surface covers the whole window and is the parent of every control, so the skin picture
    // lies behind them; resizeEvent keeps it at the window's size.
    RgnForm = new TSkinSurface(this);
    RgnForm->setGeometry(rect());

    stRoomName = new QLineEdit(RgnForm);
    stRoomName->setObjectName(QStringLiteral("stRoomName"));
    stRoomName->setReadOnly(true);
    stRoomName->setFocusPolicy(Qt::NoFocus);
    QFont nameFont(QStringLiteral("ＭＳ Ｐゴシック"));
    nameFont.setPixelSize(16);
    stRoomName->setFont(nameFont);
    setHint(stRoomName, QStringLiteral("この部屋の名前です"));

    REditChat = new TRKRichEdit(RgnForm);
    REditChat->setObjectName(QStringLiteral("REditChat"));
    REditChat->setReadOnly(true);
    REditChat->setAcceptRichText(false);
    REditChat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    REditChat->setURLLink(true);

    lvMembers = new QTreeWidget(RgnForm);
    lvMembers->setObjectName(QStringLiteral("lvMembers"));
    lvMembers->setColumnCount(1);
    lvMembers->setHeaderLabels({QStringLiteral("ユーザー")});
    lvMembers->header()->resizeSection(0, MemberColumnWidth);
    // The one column fills the list; a narrow skin never needs a sideways bar.
    lvMembers->header()->setStretchLastSection(true);
    lvMembers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvMembers->setRootIsDecorated(false);
    lvMembers->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMembers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMembers->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette members = lvMembers->palette();
    members.setColor(QPalette::Base, Qt::black);
    members.setColor(QPalette::Text, Qt::white);
    lvMembers->setPalette(members);

    edComment = new QLineEdit(RgnForm);
    edComment->setObjectName(QStringLiteral("edComment"));
    edComment->setAttribute(Qt::WA_InputMethodEnabled, true);
    edComment->setEnabled(false);
    // eventFilter takes Enter from this line.
    edComment->installEventFilter(this);

    btnConfigRoom = new TBitmapButton(RgnForm);
    btnConfigRoom->setObjectName(QStringLiteral("btnConfigRoom"));
    btnConfigRoom->setText(QStringLiteral("部屋の設定"));
    btnConfigRoom->resize(134, 24);
    // Stays disabled until SetRoom finds that the own ID is the room's leader.
    btnConfigRoom->setEnabled(false);

    btnClose = new TBitmapButton(RgnForm);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setText(QStringLiteral("×"));
    btnClose->resize(24, 20);
    setHint(btnClose, QStringLiteral("閉じる"));

    btnCommentCheck = new QToolButton(RgnForm);
    btnCommentCheck->setObjectName(QStringLiteral("btnCommentCheck"));
    btnCommentCheck->setCheckable(true);
    btnCommentCheck->setChecked(false);
    btnCommentCheck->setAutoRaise(true);
    btnCommentCheck->setIcon(commentCheckGlyph());
    btnCommentCheck->resize(23, 24);
    setHint(btnCommentCheck, QStringLiteral("発言お知らせをします。発言があるとバーが点滅します"));

    PMnOnMember = new QMenu(this);
    PMnOnMember->setObjectName(QStringLiteral("PMnOnMember"));
    // The separator is the anchor for SetSharedUserActions: shared actions go above it, the two
    // leader actions below.
    m_sharedSeparator = PMnOnMember->addSeparator();
    mnSetLeader = PMnOnMember->addAction(QStringLiteral("リーダーにする"));
    mnSetLeader->setObjectName(QStringLiteral("mnSetLeader"));
    mnKickout = PMnOnMember->addAction(QStringLiteral("このユーザーを追放"));
    mnKickout->setObjectName(QStringLiteral("mnKickout"));

    // Default positions until a skin is loaded.
    PlaceControls(TRoomSkin());

    connect(btnClose, &QAbstractButton::clicked, this, &TRoomForm::CloseRoom);
    connect(btnConfigRoom, &QAbstractButton::clicked, this, &TRoomForm::btnConfigRoomClick);
    connect(PMnOnMember, &QMenu::aboutToShow, this, [this] {
        m_memberMenuActive = true;
        PMnOnMemberPopup();
    });
    connect(PMnOnMember, &QMenu::aboutToHide, this, [this] {
        // The chosen action runs right after the menu hides.
        QTimer::singleShot(0, this, [this] { m_memberMenuActive = false; });
    });
    connect(mnSetLeader, &QAction::triggered, this, &TRoomForm::mnSetLeaderClick);
    connect(mnKickout, &QAction::triggered, this, &TRoomForm::mnKickoutClick);
    connect(lvMembers, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right click selects the row under the pointer first.
        if (QTreeWidgetItem *item = lvMembers->itemAt(pos))
            lvMembers->setCurrentItem(item);
        PMnOnMember->popup(lvMembers->viewport()->mapToGlobal(pos));
    });

    // Focus given to the window goes to the comment line.
    setFocusProxy(edComment);
}

TRoomForm::~TRoomForm() = default;

void TRoomForm::SetSharedUserActions(const QList<QAction *> &actions)
{
    // Inserted before the separator in the given order, above the leader-only items.
    PMnOnMember->insertActions(m_sharedSeparator, actions);
}

QByteArray TRoomForm::OwnID() const
{
    // Empty without a client. SetRoom and PMnOnMemberPopup treat an empty ID as "not the leader".
    return m_client ? m_client->ID() : QByteArray();
}

QByteArray TRoomForm::NickOf(const QByteArray &id) const
{
    return m_client ? m_client->NickOf(id) : QByteArray();
}

// ---------------------------------------------------------------------------
// Room and members

void TRoomForm::SetRoom(const TRoomRecord &room)
{
    m_room = room;
    // The title is "number: name", e.g. room 12 named Lobby gives "12: Lobby".
    setWindowTitle(QStringLiteral("%1: %2").arg(room.Room).arg(text(room.Name)));
    stRoomName->setText(text(room.Name));
    // An empty own ID never counts as a match, so without a client the settings button stays off
    // even when the room's leader field is empty too.
    btnConfigRoom->setEnabled(!OwnID().isEmpty() && room.Leader == OwnID());
}

QTreeWidgetItem *TRoomForm::AddRow(const QByteArray &id, const QByteArray &nick)
{
    // The entry is owned by m_members through unique_ptr; the tree widget owns the row it points
    // at.
    auto member = std::make_unique<TRoomMember>();
    member->ID = id;
    member->Nick = nick;
    member->Row = new QTreeWidgetItem(lvMembers);
    QTreeWidgetItem *row = member->Row;
    m_members.push_back(std::move(member));
    return row;
}

void TRoomForm::SetMembers(const QList<QByteArray> &ids)
{
    // The tree is cleared first, deleting its rows, and then the entries that point at those rows
    // are dropped.
    lvMembers->clear();
    m_members.clear();
    for (const QByteArray &id : ids)
        AddRow(id, NickOf(id));
    // Names and the leader's bold font are set here, after every row exists.
    RepaintMembers();
}

void TRoomForm::AddMember(const QByteArray &id)
{
    // The user list and the client's registry hold the same nickname.
    AddRow(id, NickOf(id));
    // The nickname is copied into the entry when the member joins; RepaintMembers shows that copy.
    RepaintMembers();
    AppendLine(QStringLiteral("<<< ") + text(NickOf(id)) + QStringLiteral(" さんが入室しました >>>"), Grey());
}

void TRoomForm::RemoveMember(const QByteArray &id)
{
    TRoomMember *member = FindMember(id);
    // An unknown ID prints no notice and changes nothing.
    if (!member)
        return;
    AppendLine(QStringLiteral("<<< ") + text(NickOf(id)) + QStringLiteral(" さんが退室しました >>>"), Grey());
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if (it->get() == member) {
            // Deleting the item also takes it out of the tree, before the entry holding the
            // pointer is erased.
            delete member->Row;
            m_members.erase(it);
            break;
        }
    }
}

void TRoomForm::ChangeLeader(const QByteArray &id)
{
    AppendLine(QStringLiteral("<<< ") + text(NickOf(id)) + QStringLiteral(" さんがリーダーになりました >>>"), Grey());
    TRoomRecord room = m_room;
    // The leader ID is cut to 20 bytes before it is stored, so SetRoom and RepaintMembers compare
    // against the cut form.
    room.Leader = Sjis::cut(id, 20);
    // SetRoom rechecks the settings button for the new leader; RepaintMembers moves the bold font.
    SetRoom(room);
    RepaintMembers();
}

TRoomMember *TRoomForm::FindMember(const QByteArray &id)
{
    // Returns the first entry with that ID, or null.
    for (const auto &member : m_members)
        if (member->ID == id)
            return member.get();
    return nullptr;
}

TRoomMember *TRoomForm::SelectedMember()
{
    // The list allows one selection; its first selected item is mapped back to its entry. The
    // result is null when nothing is selected or no entry owns the row.
    const QList<QTreeWidgetItem *> selected = lvMembers->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    for (const auto &member : m_members)
        if (member->Row == selected.first())
            return member.get();
    return nullptr;
}

void TRoomForm::RepaintMembers()
{
    for (const auto &member : m_members) {
        member->Row->setText(0, text(member->Nick));
        QFont font = lvMembers->font();
        // Only the leader's row is bold; all others are reset to normal.
        font.setBold(member->ID == m_room.Leader);
        member->Row->setFont(0, font);
    }
    lvMembers->viewport()->update();
}

void TRoomForm::AppendLine(const QString &line, const QColor &color)
{
    REditChat->appendLine(line, color);
}

// ---------------------------------------------------------------------------
// Showing and closing

void TRoomForm::ShowRoom()
{
    // The minimized state is cleared first; show alone would leave the window iconified.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    edComment->setFocus(Qt::ActiveWindowFocusReason);
}

void TRoomForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show puts the cursor in the comment line.
    edComment->setFocus(Qt::ActiveWindowFocusReason);
}

void TRoomForm::ClearRoom()
{
    REditChat->clear();
    edComment->clear();
    lvMembers->clear();
    m_members.clear();
    // The room is left only while logged in; the view, the line and the list are emptied either
    // way.
    if (m_client && m_client->LoggedIn())
        m_client->LeaveRoom();
}

void TRoomForm::CloseRoom()
{
    ClearRoom();
    hide();
}

void TRoomForm::closeEvent(QCloseEvent *event)
{
    // The window is only hidden; it is reused for the next room.
    ClearRoom();
    // The close is accepted, so the window hides. ClearRoom runs first, so the next room starts
    // empty.
    event->accept();
}

void TRoomForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the skin surface at the window's size.
    RgnForm->setGeometry(rect());
}

// ---------------------------------------------------------------------------
// Input line

bool TRoomForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edComment && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return and keypad Enter both send.
            SendComment();
            return true;   // the Enter character itself never reaches the line
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TRoomForm::SendComment()
{
    const QString line = edComment->text();
    if (line.isEmpty())
        return;
    // The own nickname comes from the client, or is empty without one.
    const QByteArray nick = m_client ? m_client->Nick() : QByteArray();
    // The comment is echoed in the theme's own colour before it is sent.
    AppendLine(text(nick) + QStringLiteral(" > ") + line, ThemeColor().Self());
    if (m_client)
        m_client->SendRoomChat(Sjis::encode(line));
    edComment->clear();
}

// ---------------------------------------------------------------------------
// Settings button

void TRoomForm::btnConfigRoomClick()
{
    // Nothing happens without the dialog or while the button is off, i.e. when the own ID is not
    // the leader.
    if (!m_configForm || !btnConfigRoom->isEnabled())
        return;
    TConfigRoomForm *form = m_configForm;
    // The dialog starts from the decoded values of the current room.
    form->SetValues(text(m_room.Name), text(m_room.Explanation), text(m_room.Message), m_room.MaxMembers,
                    text(m_room.Password));
    // The dialog runs modally; Cancel leaves the room unchanged.
    if (form->exec() != QDialog::Accepted)
        return;
    form->UpdateHistory();
    // The room and its members may have changed while the dialog was open;
    // everything is read again now.
    TRoomRecord room = m_room;
    // Each field is encoded and cut to its byte limit: 50 for the name and the explanation, 255
    // for the message, 10 for the password.
    room.Name = Sjis::cut(Sjis::encode(form->RoomName()), 50);
    room.Explanation = Sjis::cut(Sjis::encode(form->Explanation()), 50);
    room.Message = Sjis::cut(Sjis::encode(form->Message()), 255);
    room.MaxMembers = form->MaxMembers();
    // The maximum never drops below the current head count: with 5 members and 3 entered, 5 is
    // used, and the dialog's spin box shows 5 as well.
    if (room.MaxMembers < MemberCount()) {
        room.MaxMembers = MemberCount();
        form->edMaxEnter->setValue(room.MaxMembers);
    }
    room.Password = Sjis::cut(Sjis::encode(form->Password()), 10);
    // The local record is updated before the client is told.
    m_room = room;
    if (m_client)
        m_client->ChangeRoomConfig(room);
}

// ---------------------------------------------------------------------------
// Member menu

void TRoomForm::PMnOnMemberPopup()
{
    // Both items start hidden and reappear only when a selected member is not oneself and the own
    // ID is the leader. A leader right-clicking their own row sees neither.
    mnSetLeader->setVisible(false);
    mnKickout->setVisible(false);
    const TRoomMember *member = SelectedMember();
    const QByteArray own = OwnID();
    if (member && member->ID != own && !own.isEmpty() && m_room.Leader == own) {
        mnSetLeader->setVisible(true);
        mnKickout->setVisible(true);
    }
}

void TRoomForm::mnSetLeaderClick()
{
    const TRoomMember *member = SelectedMember();
    // Without a selection or a client, nothing is sent.
    if (member && m_client)
        m_client->SetLeader(member->ID);
}

void TRoomForm::mnKickoutClick()
{
    const TRoomMember *member = SelectedMember();
    if (!member)
        return;
    // The question runs a nested event loop: keep the ID, not the entry.
    const QByteArray id = member->ID;
    // The kick is sent only when Yes is chosen.
    if (Dialogs::instance().messageBox(this, QStringLiteral("本当によろしいですか？"), Dialogs::defaultTitle(),
                                       Dialogs::Question, Dialogs::Yes | Dialogs::No)
        != Dialogs::Yes)
        return;
    if (m_client)
        m_client->KickOut(id);
}

// ---------------------------------------------------------------------------
// Skin

void TRoomForm::PlaceControls(const TRoomSkin &skin)
{
    // Each control takes its position, and its size where the skin gives one, from the skin
    // record.
    stRoomName->setGeometry(QRect(skin.RoomNamePos, skin.RoomNameSize));
    btnConfigRoom->move(skin.ConfigButtonPos);
    btnClose->move(skin.CloseButtonPos);
    REditChat->setGeometry(QRect(skin.ChatViewPos, skin.ChatViewSize));
    edComment->setGeometry(QRect(skin.CommentPos, skin.CommentSize));
    lvMembers->setGeometry(QRect(skin.MemberListPos, skin.MemberListSize));
    btnCommentCheck->move(skin.CommentCheckPos);
}

void TRoomForm::ApplyMask(const QImage &mask)
{
    // setWindowFlags hides a visible window, so visibility and position are saved first and
    // restored afterwards.
    const bool shown = isVisible();
    const QPoint at = pos();
    if (!(windowFlags() & Qt::FramelessWindowHint))
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The minimum is cleared first, so a mask smaller than MinWidth×MinHeight can still fix the
    // size.
    setMinimumSize(0, 0);
    setFixedSize(mask.size());
    // The region made from the mask is kept in m_shape and shapes the window.
    m_shape = SkinBitmaps::MaskRegion(mask);
    setMask(m_shape);
    m_skinned = true;
    if (shown) {
        move(at);
        show();
    }
}

bool TRoomForm::LoadSkin(const TZWTheme &theme)
{
    return LoadSkin(theme.currentFolder(), theme.roomSkin());
}

bool TRoomForm::LoadSkin(const QString &folder, const TRoomSkin &skin)
{
    // The image is reset before each load, so a failed load leaves it null.
    auto load = [&folder](const char *name, QImage &image) {
        image = QImage();
        return image.load(skinFile(folder, QString::fromLatin1(name))) && !image.isNull();
    };
    QImage image;
    // The mask is applied before the other files are tried, so a later failure returns false with
    // the window already frameless and shaped.
    if (!load("RoomFormMask.bmp", image))
        return false;
    ApplyMask(image);
    if (!load("RoomForm.bmp", image))
        return false;
    RgnForm->setPicture(QPixmap::fromImage(image));

    struct Picture {
        const char *file;
        TBitmapButton *button;
        TBitmapButton::State state;
    };
    // Three states for each of two buttons, loaded in this order; the first file that fails to
    // load stops the rest.
    const Picture pictures[] = {
        {"RoomClose-Active.bmp", btnClose, TBitmapButton::Active},
        {"RoomClose-Down.bmp", btnClose, TBitmapButton::Down},
        {"RoomClose-Up.bmp", btnClose, TBitmapButton::Up},
        {"RoomOption-Active.bmp", btnConfigRoom, TBitmapButton::Active},
        {"RoomOption-Down.bmp", btnConfigRoom, TBitmapButton::Down},
        {"RoomOption-Up.bmp", btnConfigRoom, TBitmapButton::Up},
    };
    for (const Picture &p : pictures) {
        if (!load(p.file, image))
            return false;
        p.button->setPicture(p.state, image);
    }

    // Controls move to the skin's positions only after every picture has loaded.
    PlaceControls(skin);
    RgnForm->update();
    return true;
}

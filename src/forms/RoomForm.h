#pragma once
// The room window: a top-level window of its own (own taskbar entry, owned by
// nobody) in which the user talks with the members of his room. One instance
// is created at start, hidden while the user is in no room and reused for
// every room. It does not listen to the lobby client: the main window passes
// the room traffic on through SetRoom, SetMembers, AddMember, RemoveMember and
// ChangeLeader; the window sends through the client's requests.
//
// Without a skin it is an ordinary framed window on a plain grey background
// with its controls at their designed places; LoadSkin cuts it to a mask
// bitmap, draws the background and button pictures and places the controls
// from the theme's room-skin values.
#include "ZWCommon.h"
#include "ZWTheme.h"

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBitmapButton;
class TConfigRoomForm;
class TRKRichEdit;
class TZWClient;

// One member of the room as the window shows it.
struct TRoomMember {
    QTreeWidgetItem *Row = nullptr;   // the member list's row showing this member
    QByteArray ID;
    QByteArray Nick;
};

// The skin surface filling the window: draws the background picture and
// moves the window when dragged.
class TSkinSurface : public QWidget {
    Q_OBJECT
public:
    explicit TSkinSurface(QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_picture;
    bool m_dragging = false;
    QPoint m_grab;   // pointer position relative to the window's top-left corner
};

class TRoomForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinWidth = 487;
    static constexpr int MinHeight = 382;
    // Client area of the plain (unskinned) window.
    static constexpr int PlainWidth = 548;
    static constexpr int PlainHeight = 384;
    static constexpr int MemberColumnWidth = 141;

    explicit TRoomForm(QWidget *parent = nullptr);
    ~TRoomForm() override;

    // The lobby client the window sends through and reads IDs and nicknames from.
    void SetClient(TZWClient *client) { m_client = client; }
    TZWClient *Client() const { return m_client; }
    // The room settings dialog the settings button opens.
    void SetConfigForm(TConfigRoomForm *form) { m_configForm = form; }

    // ---- controls
    TSkinSurface *RgnForm;
    QLineEdit *stRoomName;
    TRKRichEdit *REditChat;
    QTreeWidget *lvMembers;
    QLineEdit *edComment;
    TBitmapButton *btnConfigRoom;
    TBitmapButton *btnClose;
    QToolButton *btnCommentCheck;
    QMenu *PMnOnMember;
    QAction *mnSetLeader;
    QAction *mnKickout;

    // Puts the lobby's shared user actions (send message, send file, copy
    // name) at the top of the member menu, before its separator.
    void SetSharedUserActions(const QList<QAction *> &actions);
    // True while the member menu is open and while the action chosen in it runs.
    bool MemberMenuActive() const { return m_memberMenuActive; }

    // ---- operations of the lobby window
    void SetRoom(const TRoomRecord &room);
    void SetMembers(const QList<QByteArray> &ids);
    void AddMember(const QByteArray &id);
    void RemoveMember(const QByteArray &id);
    void ChangeLeader(const QByteArray &id);
    // The first member whose ID equals id byte for byte, or nullptr.
    TRoomMember *FindMember(const QByteArray &id);
    // Redraws the rows from the member entries (nicknames, the leader in bold).
    void RepaintMembers();
    // The member of the selected row, or nullptr.
    TRoomMember *SelectedMember();
    int MemberCount() const { return int(m_members.size()); }
    const std::vector<std::unique_ptr<TRoomMember>> &Members() const { return m_members; }
    // The window's copy of the room record.
    const TRoomRecord &Room() const { return m_room; }

    // Appends one line to the room chat.
    void AppendLine(const QString &text, const QColor &color);
    // The colour of entry, leave, leader and greeting lines (RGB 128, 128, 128).
    static QColor Grey() { return QColor(128, 128, 128); }

    // Shows the window (restoring it when minimised) and gives the input line the focus.
    void ShowRoom();
    // Closing: empties chat, input and members, leaves the room when logged
    // in, hides the window. Also what the close button and the system menu do.
    void CloseRoom();

    // ---- control handlers
    // Enter in the input line: shows the own line and sends it.
    void SendComment();
    void btnConfigRoomClick();
    // Shows the leader-only items only for another member's row while the own user leads.
    void PMnOnMemberPopup();
    void mnSetLeaderClick();
    void mnKickoutClick();

    // ---- skin
    // Loads the skin from the theme's unpack folder and places the controls
    // from its room-skin values. The first picture that cannot be read ends
    // the sequence; what was done before stays. False when it ended early.
    bool LoadSkin(const TZWTheme &theme);
    bool LoadSkin(const QString &folder, const TRoomSkin &skin);
    // True once a mask has been applied (frameless, cut to the mask).
    bool Skinned() const { return m_skinned; }
    // The shape the mask gives the window (empty while unskinned).
    QRegion Shape() const { return m_shape; }
    // Places the controls (the designed places are TRoomSkin's defaults).
    void PlaceControls(const TRoomSkin &skin);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ClearRoom();
    void ApplyMask(const QImage &mask);
    QTreeWidgetItem *AddRow(const QByteArray &id, const QByteArray &nick);
    QByteArray OwnID() const;
    QByteArray NickOf(const QByteArray &id) const;

    TZWClient *m_client = nullptr;
    TConfigRoomForm *m_configForm = nullptr;
    TRoomRecord m_room;
    std::vector<std::unique_ptr<TRoomMember>> m_members;
    bool m_skinned = false;
    QRegion m_shape;
    QAction *m_sharedSeparator = nullptr;
    bool m_memberMenuActive = false;
};

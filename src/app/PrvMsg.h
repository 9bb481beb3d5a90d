#pragma once
// Private messages: one conversation per other user, each with a window of
// its own (the history above, an input box below). The manager keeps at most
// one conversation per peer ID, in creation order; a conversation ends when
// its peer leaves the lobby or the user logs out.
//
// The manager drives the windows through TPrvMsgView; the main window gives
// it a factory that creates them (and owns what it creates).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TZWClient;

// A conversation window as the manager sees it.
class TPrvMsgView {
public:
    virtual ~TPrvMsgView() = default;
    // Appends lines to the history.
    virtual void AppendLines(const QStringList &lines) = 0;
    // Scrolls the history to its end and shows the window (not modally).
    virtual void ShowConversation() = 0;
    virtual bool IsShowing() const = 0;
    // The conversation ended while the window is showing: sending is
    // disabled, the history stays readable, closing the window frees it.
    virtual void Orphan() = 0;
    // The conversation ended while the window is hidden: free it now.
    virtual void Release() = 0;
};

// Creates the window of a new conversation with the peer, its caption set.
using TPrvMsgViewFactory = std::function<TPrvMsgView *(const QByteArray &peerID, const QString &caption)>;

// One conversation.
class TPrvMsg {
public:
    TPrvMsg(TZWClient *client, const QByteArray &peerID, TPrvMsgView *view)
        : Client(client), PeerID(peerID), View(view) {}

    TZWClient *Client;
    QByteArray PeerID;   // the key of the conversation
    TPrvMsgView *View;   // owned by the main window
};

class TPrvMsgManager {
public:
    TPrvMsgManager(TZWClient *client, TPrvMsgViewFactory factory);
    ~TPrvMsgManager();
    TPrvMsgManager(const TPrvMsgManager &) = delete;
    TPrvMsgManager &operator=(const TPrvMsgManager &) = delete;

    // Shows an incoming message in the sender's conversation (created when
    // needed): the sender's nickname, " > " and the message, its "\n" pairs
    // as line breaks; then scrolls to the end and shows the window.
    void Deliver(const QByteArray &fromID, const QByteArray &message);
    // Shows the conversation window with that user, creating it when needed.
    TPrvMsg *Open(const QByteArray &id);
    // Ends that user's conversation, if any.
    void Remove(const QByteArray &id);
    // Ends all conversations.
    void Clear();

    TPrvMsg *Find(const QByteArray &id) const;
    int Count() const { return int(m_items.size()); }
    TPrvMsg *Item(int index) const { return m_items.at(size_t(index)).get(); }

    // The caption of a conversation window: the nickname followed by " さん".
    static QString Caption(const QString &nick);
    // A text as history lines: every backslash-n pair and every line break
    // ends a line.
    static QStringList Lines(const QString &text);
    // What is sent for a typed message: trimmed of blanks and control
    // characters at both ends, line breaks written as backslash-n and "<>" as
    // "＜＞". Nothing when no character is left after trimming.
    static std::optional<QString> WireText(const QString &typed);
    // Bytes the typed text takes on the wire (Shift-JIS, after WireText's
    // replacements, before trimming), so an input limit never lets the sent
    // text grow past it.
    static qsizetype WireLength(const QString &typed);

private:
    TPrvMsg *Create(const QByteArray &id);
    void End(std::unique_ptr<TPrvMsg> item);

    TZWClient *m_client;
    TPrvMsgViewFactory m_factory;
    std::vector<std::unique_ptr<TPrvMsg>> m_items;
};

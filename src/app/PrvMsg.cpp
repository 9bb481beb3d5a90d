/*
 * Keeps private-message conversations keyed by peer ID and converts text between typed form, wire
 * form and history lines. Deliver and Open both look up with Find and fall back to Create, which
 * asks the factory for a window. When no window comes back, nothing is recorded and both return
 * without effect. Remove, Clear and the destructor take a conversation out of m_items first. They
 * then orphan its view if it is showing, or release it if not.
 */
#include "PrvMsg.h"

#include "Sjis.h"
#include "ZWClient.h"


namespace {
// The two characters backslash and n, not a newline.
const QString kBackslashN = QStringLiteral("\\n");

bool isBlankOrControl(QChar c)
{
    // Covers space, tab, CR, LF and the other C0 controls, plus DEL; a full-width space (U+3000)
    // is kept.
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}
}  // namespace

TPrvMsgManager::TPrvMsgManager(TZWClient *client, TPrvMsgViewFactory factory)
    : m_client(client)
    , m_factory(std::move(factory))
{
}

TPrvMsgManager::~TPrvMsgManager()
{
    // Every remaining view is orphaned or released, so none is left pointing at a destroyed
    // manager.
    Clear();
}

QString TPrvMsgManager::Caption(const QString &nick)
{
    return nick + QStringLiteral(" さん");
}

QStringList TPrvMsgManager::Lines(const QString &text)
{
    QString t = text;
    // Backslash-n pairs are replaced first, and CR LF before a lone CR, so "a\r\nb" gives
    // ["a","b"] and not three lines; a trailing break yields a trailing empty line.
    t.replace(kBackslashN, QStringLiteral("\n"));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

std::optional<QString> TPrvMsgManager::WireText(const QString &typed)
{
    qsizetype from = 0;
    qsizetype to = typed.size();
    // Example: " hi\r\n" leaves from=1 and to=3, giving "hi"; an all-blank text meets from==to and
    // yields nothing.
    while (from < to && isBlankOrControl(typed.at(from)))
        ++from;
    while (to > from && isBlankOrControl(typed.at(to - 1)))
        --to;
    if (from == to)
        return std::nullopt;
    QString text = typed.mid(from, to - from);
    // CR LF is replaced before the lone characters, so one break becomes one backslash-n pair
    // rather than two.
    text.replace(QStringLiteral("\r\n"), kBackslashN);
    text.replace(QLatin1Char('\n'), kBackslashN);
    text.replace(QLatin1Char('\r'), kBackslashN);
    text.replace(QStringLiteral("<>"), QStringLiteral("＜＞"));
    return text;
}

qsizetype TPrvMsgManager::WireLength(const QString &typed)
{
    QString text = typed;
    text.replace(QStringLiteral("\r\n"), kBackslashN);
    text.replace(QLatin1Char('\n'), kBackslashN);
    text.replace(QLatin1Char('\r'), kBackslashN);
    text.replace(QStringLiteral("<>"), QStringLiteral("＜＞"));
    return Sjis::byteLength(text);
}

TPrvMsg *TPrvMsgManager::Find(const QByteArray &id) const
{
    for (const auto &item : m_items)
        if (item->PeerID == id)
            return item.get();
    return nullptr;
}

TPrvMsg *TPrvMsgManager::Create(const QByteArray &id)
{
    // The nickname is read once, for the caption; a later nickname change does not rename the
    // window.
    const QString nick = m_client ? Sjis::decode(m_client->NickOf(id)) : QString();
    TPrvMsgView *view = m_factory ? m_factory(id, Caption(nick)) : nullptr;
    if (!view)
        return nullptr;
    m_items.push_back(std::make_unique<TPrvMsg>(m_client, id, view));
    return m_items.back().get();
}

void TPrvMsgManager::Deliver(const QByteArray &fromID, const QByteArray &message)
{
    TPrvMsg *item = Find(fromID);
    if (!item)
        item = Create(fromID);
    if (!item)
        return;
    // Looked up again for each message, so the history shows the sender's current nickname.
    const QString nick = m_client ? Sjis::decode(m_client->NickOf(fromID)) : QString();
    item->View->AppendLines(Lines(nick + QStringLiteral(" > ") + Sjis::decode(message)));
    item->View->ShowConversation();
}

TPrvMsg *TPrvMsgManager::Open(const QByteArray &id)
{
    if (id.isEmpty())
        return nullptr;
    TPrvMsg *item = Find(id);
    if (!item)
        item = Create(id);
    if (item)
        item->View->ShowConversation();
    return item;
}

void TPrvMsgManager::End(std::unique_ptr<TPrvMsg> item)
{
    if (!item || !item->View)
        return;
    if (item->View->IsShowing())
        item->View->Orphan();
    else
        item->View->Release();
}

void TPrvMsgManager::Remove(const QByteArray &id)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->PeerID == id) {
            // The entry leaves the list before its view is ended, so the list never holds a
            // conversation whose view has been released.
            std::unique_ptr<TPrvMsg> item = std::move(*it);
            m_items.erase(it);
            End(std::move(item));
            return;
        }
    }
}

void TPrvMsgManager::Clear()
{
    std::vector<std::unique_ptr<TPrvMsg>> items;
    // Swapping first leaves m_items empty while the views are ended, so a Find made during Orphan
    // or Release finds nothing.
    items.swap(m_items);
    for (auto &item : items)
        End(std::move(item));
}

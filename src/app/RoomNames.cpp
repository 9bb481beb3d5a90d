/*
 * Reads, edits and writes the room-name list, keeping the most recent name first. Line splitting
 * accepts CR, LF or CR LF, while writing always uses CR LF.
 */
#include "RoomNames.h"

#include "Sjis.h"

#include <QFile>
#include <QSaveFile>

bool TRoomNameHistory::load(const QString &path)
{
    m_names.clear();
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    qsizetype start = 0;
    // Each CR, LF or CR LF ends one line: "a\r\n\r\nb" gives "a", "", "b". A final break adds no
    // trailing empty entry.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        m_names.append(Sjis::decode(bytes.mid(start, i - start)));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        m_names.append(Sjis::decode(bytes.mid(start)));
    return true;
}

bool TRoomNameHistory::save(const QString &path) const
{
    QByteArray out;
    for (QString name : m_names) {
        // One name a line: a line break inside a name would split it in two.
        name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += Sjis::encode(name);
        out += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(out);
    return f.commit();
}

void TRoomNameHistory::update(const QString &name)
{
    if (!name.isEmpty() && !m_names.contains(name, Qt::CaseInsensitive))
        m_names.prepend(name);
    // The cap applies even when nothing was added, so a longer loaded list is cut to ten here.
    if (m_names.size() > kMaxNames)
        m_names.resize(kMaxNames);
}

QString TRoomNameHistory::choose(qsizetype index)
{
    if (index < 0 || index >= m_names.size())
        return {};
    // Example: ["a","b","c"] with index 2 becomes ["c","a","b"] and returns "c".
    m_names.move(index, 0);
    return m_names.first();
}

/*
 * Keeps the black list as Shift-JIS byte strings and converts to and from text only at the edges.
 * load splits the file into rows on CR LF, CR or LF and appends them to the current rows. save
 * writes every row back with CR LF through QSaveFile, so the old file is replaced only when commit
 * succeeds. The QString overloads encode through Sjis::encode before comparing bytes, while text
 * and texts decode rows for display.
 */
#include "BlackList.h"

#include "Sjis.h"

#include <QFile>
#include <QSaveFile>

bool TBlackList::load(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // Lines end with CR LF; a lone LF or CR ends a line too, and the last
    // line may lack its end.
    qsizetype start = 0;
    // Empty lines become empty rows: "a\r\r\nb" gives "a", "" and "b".
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        m_ids.append(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        m_ids.append(bytes.mid(start));
    return true;
}

bool TBlackList::save(const QString &path) const
{
    QByteArray out;
    for (const QByteArray &id : m_ids) {
        if (id.contains('\r') || id.contains('\n'))
            continue;
        out += id;
        out += "\r\n";
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(out);
    return f.commit();
}

bool TBlackList::isListed(const QString &id) const
{
    return isListed(Sjis::encode(id));
}

bool TBlackList::add(const QByteArray &id)
{
    if (isListed(id))
        return false;
    m_ids.append(id);
    return true;
}

bool TBlackList::add(const QString &id)
{
    return add(Sjis::encode(id));
}

void TBlackList::removeAt(qsizetype row)
{
    // Out-of-range rows are ignored.
    if (row >= 0 && row < m_ids.size())
        m_ids.removeAt(row);
}

QString TBlackList::text(qsizetype row) const
{
    // An out-of-range row gives empty text.
    return (row >= 0 && row < m_ids.size()) ? Sjis::decode(m_ids[row]) : QString();
}

QStringList TBlackList::texts() const
{
    QStringList out;
    for (const QByteArray &id : m_ids)
        out << Sjis::decode(id);
    return out;
}

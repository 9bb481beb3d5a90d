#pragma once
// The black list: user IDs whose lobby chat, room chat, private messages and
// file offers are dropped. Kept in BlackList.txt, one ID a line (Shift-JIS,
// CR LF), in list order. IDs are Shift-JIS byte strings compared byte for byte.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

inline constexpr const char *kBlackListFileName = "BlackList.txt";

class TBlackList {
public:
    // Appends one row per line of the file, in file order, duplicates and all.
    // A missing file adds nothing. False when the file exists but cannot be read.
    bool load(const QString &path);
    // Replaces the file: every row as one line; an empty list is an empty file.
    // A row that holds a line break cannot be one line and is not written.
    bool save(const QString &path) const;

    bool isListed(const QByteArray &id) const { return m_ids.contains(id); }
    bool isListed(const QString &id) const;
    // Appends the ID unless it is listed already; true when it was added.
    bool add(const QByteArray &id);
    bool add(const QString &id);
    void removeAt(qsizetype row);
    void clear() { m_ids.clear(); }

    qsizetype count() const { return m_ids.size(); }
    const QList<QByteArray> &ids() const { return m_ids; }
    QString text(qsizetype row) const;   // the row's ID as text, for display
    QStringList texts() const;

private:
    QList<QByteArray> m_ids;
};

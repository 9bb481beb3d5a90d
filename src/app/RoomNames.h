#pragma once
// The history of recently used room names, most recent first, kept in
// RoomNames.ini: plain Shift-JIS text, one name a line, CR LF, no sections
// despite its extension.
#include <QString>
#include <QStringList>

inline constexpr const char *kRoomNamesFileName = "RoomNames.ini";

class TRoomNameHistory {
public:
    static constexpr int kMaxNames = 10;

    // Every line becomes one entry in file order, empty lines included; a
    // file with more than kMaxNames lines is read whole. A missing file
    // leaves the history empty. False when the file exists but cannot be read.
    bool load(const QString &path);
    // Replaces the file with every entry, one a line.
    bool save(const QString &path) const;

    // After a confirmed dialog: a non-empty name that is not in the list
    // (letter case not regarded) goes to the top; a name already listed does
    // not move. The list then keeps at most kMaxNames entries.
    void update(const QString &name);
    // Choosing an entry from the drop-down list moves it to the top; returns
    // its text (empty for an index outside the list).
    QString choose(qsizetype index);

    const QStringList &names() const { return m_names; }
    void setNames(const QStringList &names) { m_names = names; }

private:
    QStringList m_names;
};

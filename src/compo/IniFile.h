#pragma once
// The ini files of the program: Shift-JIS text with CR LF line ends, section and
// key names matched without regard to case, booleans "1"/"0", integers decimal
// or "0x" hex. Every read has a default; a missing file reads as empty.
//
// IniDocument is the file in memory; IniFile is the file on disk: reads come
// from the content loaded at construction (or reload()), and every write
// rereads the whole file, changes its key and writes the whole file back, so
// other writers' sections and keys and their order are kept.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class IniDocument {
public:
    void parse(const QByteArray &bytes);
    QByteArray serialize() const;
    bool load(const QString &path);   // false when the file does not exist (content cleared)
    bool save(const QString &path) const;

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    // A value is one line: line breaks in it are written as spaces.
    void setValue(const QString &section, const QString &key, const QString &value);
    void removeKey(const QString &section, const QString &key);
    void removeSection(const QString &section);
    QStringList sections() const;                     // in file order
    QStringList keys(const QString &section) const;   // in file order

private:
    struct Line {
        QString key;    // empty for lines that are not key lines (comments, blank lines)
        QString value;
        QString raw;    // the line as read, for non-key lines
        QByteArray bytes;  // the line exactly as read; null once changed or for new lines
    };
    struct Section {
        QString name;   // empty name: lines before the first header
        QList<Line> lines;
        QByteArray headerBytes;  // the header line exactly as read; null for new sections
    };
    Section *find(const QString &section);
    const Section *find(const QString &section) const;
    QList<Section> m_sections;
};

class IniFile {
public:
    explicit IniFile(const QString &path);
    const QString &path() const { return m_path; }
    void reload();

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSections() const;
    QStringList readSection(const QString &section) const;  // key names

    // Each write rereads the file, changes one thing and writes it back.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool eraseSection(const QString &section);
    bool deleteKey(const QString &section, const QString &key);

    // Parsing rules shared with other readers: integer text (decimal or 0x hex), or def.
    static int toInteger(const QString &text, int def);

private:
    template <typename Change> bool update(Change change);
    QString m_path;
    IniDocument m_doc;
};

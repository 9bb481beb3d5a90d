/*
 * Reads and edits Shift-JIS ini files while keeping every unchanged line byte for byte.
 * IniDocument parses the bytes into sections of lines, with an unnamed section 0 holding whatever
 * comes before the first header. Each parsed line keeps its original bytes, and editing a value
 * clears them so only that line is rebuilt. Lookups compare names trimmed and case-insensitively
 * and take the first match. IniFile wraps one document for one path: reads use what was last
 * loaded, while every write reloads the file, applies one change and saves the whole file again.
 */
#include "IniFile.h"

#include "Sjis.h"

#include <QFile>
#include <QSaveFile>

namespace {
// Blanks are the characters up to the space; other white space (such as the
// full-width space) is part of the text.
QString trimBlanks(const QString &text)
{
    // Code points 0 to 32 count as blanks.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

// Section and key names compare trimmed and without regard to case.
bool sameName(const QString &a, const QString &b)
{
    return trimBlanks(a).compare(trimBlanks(b), Qt::CaseInsensitive) == 0;
}

// One line of text: every CR LF, CR or LF becomes a space.
QString oneLine(QString text)
{
    // CR LF is replaced first, so it becomes one space rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
}  // namespace

void IniDocument::parse(const QByteArray &bytes)
{
    // Section 0 is always present, so last() below has a target for lines before the first header.
    m_sections.clear();
    m_sections.append(Section{});
    // Split the bytes, not the text: CR and LF never occur inside a Shift-JIS
    // character, and lines this writer does not change go back byte for byte.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray lineBytes = lines[i];
        // The CR of a CR LF ending is dropped, and the stored bytes are kept without it.
        if (lineBytes.endsWith('\r'))
            lineBytes.chop(1);
        // Text ending in LF splits into one extra empty piece, which is dropped, so "a=1\r\n"
        // parses to one line, not two.
        if (i == lines.size() - 1 && lineBytes.isEmpty())
            break;  // the end of the last line
        const QString line = Sjis::decode(lineBytes);
        const QString t = trimBlanks(line);
        // A trimmed line in brackets is a header; "[ Main ]" gives the name "Main".
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            m_sections.append(Section{trimBlanks(t.mid(1, t.size() - 2)), {}, lineBytes});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 excludes lines that start with '='; lines starting with ';' are comments even
        // when they hold '='.
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            const QString key = trimBlanks(line.left(eq));
            // A key made only of blanks, as in " =x", falls through to a raw line.
            if (!key.isEmpty()) {
                m_sections.last().lines.append(Line{key, trimBlanks(line.mid(eq + 1)), {}, lineBytes});
                continue;
            }
        }
        // Anything else, such as comments, blank lines or stray text, is kept as a raw line.
        m_sections.last().lines.append(Line{{}, {}, line, lineBytes});
    }
}

QByteArray IniDocument::serialize() const
{
    QByteArray out;
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        const Section &sec = m_sections[s];
        // Section 0 has no header line.
        if (s > 0) {
            // A null headerBytes marks a section added by setValue; its header is rebuilt from the
            // name.
            out += sec.headerBytes.isNull() ? Sjis::encode(QLatin1Char('[') + sec.name + QLatin1Char(']'))
                                            : sec.headerBytes;
            out += "\r\n";
        }
        for (const Line &l : sec.lines) {
            if (!l.bytes.isNull())
                out += l.bytes;
            else
                out += Sjis::encode(l.key.isEmpty() ? l.raw : l.key + QLatin1Char('=') + l.value);
            // Every line is written with a CR LF ending, whatever the file used before.
            out += "\r\n";
        }
    }
    return out;
}

bool IniDocument::load(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file loads as an empty document and reports false; later writes
    // start from nothing.
    if (!f.open(QIODevice::ReadOnly)) {
        parse({});
        return false;
    }
    parse(f.readAll());
    return true;
}

bool IniDocument::save(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces the target only when commit succeeds, so a
    // failed save leaves the old file in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(serialize());
    return f.commit();
}

IniDocument::Section *IniDocument::find(const QString &section)
{
    // Starts at 1 because section 0 has no name; with duplicate sections, the first one wins.
    for (qsizetype i = 1; i < m_sections.size(); ++i)
        if (sameName(m_sections[i].name, section))
            return &m_sections[i];
    return nullptr;
}

const IniDocument::Section *IniDocument::find(const QString &section) const
{
    return const_cast<IniDocument *>(this)->find(section);
}

bool IniDocument::hasSection(const QString &section) const
{
    return find(section) != nullptr;
}

bool IniDocument::hasKey(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty() && sameName(l.key, key))
                return true;
    return false;
}

QString IniDocument::value(const QString &section, const QString &key, const QString &def) const
{
    if (const Section *s = find(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty() && sameName(l.key, key))
                return l.value;
    return def;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    if (m_sections.isEmpty())
        m_sections.append(Section{});
    // Line breaks in the value become spaces, so it stays on one line.
    const QString v = oneLine(value);
    Section *s = find(section);
    if (!s) {
        // An unknown section is appended at the end, with no header bytes.
        m_sections.append(Section{trimBlanks(oneLine(section)), {}, {}});
        s = &m_sections.last();
    }
    for (Line &l : s->lines) {
        if (!l.key.isEmpty() && sameName(l.key, key)) {
            l.value = v;
            // Clearing the bytes makes serialize rebuild this line as key=value, losing its
            // original spacing; only the first matching key is changed.
            l.bytes = QByteArray();
            return;
        }
    }
    // New keys go after the section's last key, before trailing blank lines.
    qsizetype at = s->lines.size();
    // Lines a=1, b=2, blank, blank give at = 2, so a new c=3 goes right after b=2.
    while (at > 0 && s->lines[at - 1].key.isEmpty() && s->lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{trimBlanks(oneLine(key)), v, {}, {}});
}

void IniDocument::removeKey(const QString &section, const QString &key)
{
    if (Section *s = find(section))
        s->lines.removeIf([&](const Line &l) {
            return !l.key.isEmpty() && sameName(l.key, key);
        });
}

void IniDocument::removeSection(const QString &section)
{
    // Runs backwards so removals keep earlier indexes valid; it stops at 1 so section 0 stays, and
    // every section with that name is removed.
    for (qsizetype i = m_sections.size() - 1; i >= 1; --i)
        if (sameName(m_sections[i].name, section))
            m_sections.removeAt(i);
}

QStringList IniDocument::sections() const
{
    QStringList out;
    for (qsizetype i = 1; i < m_sections.size(); ++i)
        out << m_sections[i].name;
    return out;
}

QStringList IniDocument::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty())
                out << l.key;
    return out;
}

IniFile::IniFile(const QString &path) : m_path(path)
{
    // A failed load leaves an empty document; the path is kept for later writes.
    m_doc.load(m_path);
}

void IniFile::reload()
{
    m_doc.load(m_path);
}

int IniFile::toInteger(const QString &text, int def)
{
    const QString t = trimBlanks(text);
    bool ok = false;
    int v = 0;
    // "0x1F" and "$1F" read as hex through toUInt, so "0xFFFFFFFF" becomes -1 after the cast; all
    // other text reads as decimal.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || t.startsWith(QLatin1Char('$')))
        v = int(t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2).toUInt(&ok, 16));
    else
        v = t.toInt(&ok, 10);
    // Text that does not convert, such as "abc", gives def.
    return ok ? v : def;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    return m_doc.value(section, key, def);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    // A missing key gives def without parsing anything.
    if (!m_doc.hasKey(section, key))
        return def;
    return toInteger(m_doc.value(section, key), def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any nonzero number is true, such as "2"; text that is not a number gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString &section) const
{
    return m_doc.hasSection(section);
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return m_doc.hasKey(section, key);
}

QStringList IniFile::readSections() const
{
    return m_doc.sections();
}

QStringList IniFile::readSection(const QString &section) const
{
    return m_doc.keys(section);
}

template <typename Change> bool IniFile::update(Change change)
{
    // Reloads first, so the change applies to the file as it is now and m_doc matches the file
    // afterwards.
    m_doc.load(m_path);
    change(m_doc);
    return m_doc.save(m_path);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return update([&](IniDocument &d) { d.setValue(section, key, value); });
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    // Stored as "1" or "0", which readBool reads back.
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::eraseSection(const QString &section)
{
    return update([&](IniDocument &d) { d.removeSection(section); });
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    return update([&](IniDocument &d) { d.removeKey(section, key); });
}

/*
 * Turns a text edit into a chat log that appends coloured lines, keeps the reader's scroll
 * position and selection, and makes web and mail addresses clickable. Every document change
 * reaches documentChanged, which re-marks links in the changed blocks through markLinks and
 * findLinks; m_marking stops the formatting they apply from re-entering. A left click on a link
 * selects the whole link, opens web addresses and emits linkClicked, and the release and drag that
 * follow are swallowed.
 */
#include "RKRichEdit.h"

#include "Platform.h"
#include "Sjis.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Addresses are made of printable ASCII; a Japanese character, a blank or a
// bracket ends one. Trailing punctuation belongs to the sentence, not the address.
const QRegularExpression &linkPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"((?:https?://|ftp://|mailto:|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString trimTrailingPunctuation(QString text)
{
    static const QString punctuation = QStringLiteral(".,;:!?'\")]");
    while (!text.isEmpty() && punctuation.contains(text.back())) {
        // Keep a closing bracket that closes one opened inside the address.
        if (text.back() == QLatin1Char(')') && text.count(QLatin1Char('(')) >= text.count(QLatin1Char(')')))
            break;
        if (text.back() == QLatin1Char(']') && text.count(QLatin1Char('[')) >= text.count(QLatin1Char(']')))
            break;
        text.chop(1);
    }
    return text;
}
}  // namespace

TRKRichEdit::TRKRichEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    connect(document(), &QTextDocument::contentsChange, this, &TRKRichEdit::documentChanged);
}

void TRKRichEdit::appendLine(const QString &text, const QColor &color)
{
    QScrollBar *vbar = verticalScrollBar();
    QScrollBar *hbar = horizontalScrollBar();
    // The scroll state and the cursor are captured before inserting, because inserting moves both.
    const bool atBottom = isScrolledToBottom();
    const int oldV = vbar->value();
    const int oldH = hbar->value();

    // Chat views are never edited: an undo history would only grow.
    if (isReadOnly() && document()->isUndoRedoEnabled())
        document()->setUndoRedoEnabled(false);

    const QTextCursor current = textCursor();
    const bool hadSelection = current.hasSelection();
    const int anchor = current.anchor();
    const int position = current.position();

    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QTextCharFormat format;
    format.setForeground(color);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    // An empty document still has one block; the first line fills that block instead of leaving a
    // blank first line.
    const bool firstLine = document()->isEmpty() && document()->blockCount() == 1;
    // Each later line gets a new block that carries this line's colour format.
    if (!firstLine)
        end.insertBlock(QTextBlockFormat(), format);
    end.setCharFormat(format);
    end.insertText(line, format);
    end.endEditBlock();

    QTextCursor restored(document());
    // A reader's selection survives the append; without one, the caret goes to the end.
    if (hadSelection) {
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
    } else {
        restored.movePosition(QTextCursor::End);
    }
    setTextCursor(restored);

    // A view that was at the bottom follows the new line, and one scrolled up stays where the
    // reader left it; the horizontal position is always put back.
    if (atBottom) {
        vbar->setValue(vbar->maximum());
    } else {
        vbar->setValue(oldV);
    }
    hbar->setValue(oldH);
}

bool TRKRichEdit::isScrolledToBottom() const
{
    // With the vertical bar turned off the view cannot be anywhere else, so it counts as at the
    // bottom.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return true;
    const QScrollBar *vbar = verticalScrollBar();
    if (!vbar)
        return false;
    // Being within BottomSlack of the maximum still counts, so a view a few steps short of the end
    // keeps following new lines.
    const qint64 distance = qint64(vbar->maximum()) - qint64(vbar->value());
    return distance <= BottomSlack;
}

void TRKRichEdit::setURLLink(bool on)
{
    // Setting the same value again does nothing; turning links on marks the whole document, and
    // turning them off strips every anchor.
    if (on == m_urlLink)
        return;
    m_urlLink = on;
    if (on)
        markLinks(0, document()->characterCount());
    else
        clearLinks();
}

QStringList TRKRichEdit::lines() const
{
    QStringList out;
    const QTextDocument *doc = document();
    if (doc->isEmpty() && doc->blockCount() == 1)
        return out;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        // Line separators inside a block become spaces, so each block stays one line of text.
        text.replace(QChar::LineSeparator, QLatin1Char(' '));
        out << text;
    }
    return out;
}

bool TRKRichEdit::saveLines(const QString &path) const
{
    QByteArray bytes;
    for (const QString &line : lines()) {
        bytes += Sjis::encode(line);
        bytes += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QList<TRKRichEdit::Link> TRKRichEdit::findLinks(const QString &text)
{
    QList<Link> links;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString address = trimTrailingPunctuation(m.captured(0));
        // A bare scheme or "www." alone is no address.
        const QString lower = address.toLower();
        if (lower == QLatin1String("www.") || lower.endsWith(QLatin1String("://"))
            || lower == QLatin1String("mailto:"))
            continue;
        QUrl url(lower.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + address : address,
                 QUrl::TolerantMode);
        if (!url.isValid())
            continue;
        links.append(Link{int(m.capturedStart(0)), int(address.size()), url});
    }
    return links;
}

void TRKRichEdit::documentChanged(int position, int /*removed*/, int added)
{
    // Removals need no separate pass, because re-marking the changed block drops any link that was
    // cut.
    if (!m_urlLink || m_marking)
        return;
    markLinks(position, position + added);
}

void TRKRichEdit::markLinks(int fromPosition, int toPosition)
{
    QTextDocument *doc = document();
    QTextBlock block = doc->findBlock(fromPosition);
    // The last block is found from the larger end, so a pure deletion (added 0) still re-marks the
    // block it happened in.
    const QTextBlock last = doc->findBlock(qMax(fromPosition, toPosition));
    m_marking = true;
    QTextCursor cursor(doc);
    while (block.isValid()) {
        // Forget links of the block first: an edit can have cut one.
        bool hasAnchor = false;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                hasAnchor = true;
        if (hasAnchor) {
            QTextCharFormat plain;
            plain.setAnchor(false);
            plain.setAnchorHref(QString());
            plain.setFontUnderline(false);
            cursor.setPosition(block.position());
            // Ending at length - 1 leaves the block separator out.
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(plain);
        }
        // Link offsets count from the block's start, so the block's position is added to get
        // document positions.
        for (const Link &link : findLinks(block.text())) {
            QTextCharFormat format;
            format.setAnchor(true);
            format.setAnchorHref(link.url.toString());
            format.setFontUnderline(true);
            cursor.setPosition(block.position() + link.start);
            cursor.setPosition(block.position() + link.start + link.length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
        if (block == last)
            break;
        block = block.next();
    }
    m_marking = false;
}

// Only fragments that are anchors are changed, and mergeCharFormat sets only the anchor and
// underline properties, so each line's colour is kept.
void TRKRichEdit::clearLinks()
{
    m_marking = true;
    QTextCharFormat plain;
    plain.setAnchor(false);
    plain.setAnchorHref(QString());
    plain.setFontUnderline(false);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            QTextCursor cursor(document());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(plain);
        }
    }
    m_marking = false;
}

bool TRKRichEdit::selectLinkAt(const QPoint &viewportPos, QUrl &url)
{
    // anchorAt gives only the address, not where it starts and ends, so the extent is rebuilt from
    // the fragments of the block under the point.
    const QString href = anchorAt(viewportPos);
    if (href.isEmpty())
        return false;
    const int position = cursorForPosition(viewportPos).position();
    const QTextBlock block = document()->findBlock(position);
    // The run of fragments with this address that holds the position.
    int start = -1;
    int end = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const bool inLink = format.isAnchor() && format.anchorHref() == href;
        const int fStart = fragment.position();
        const int fEnd = fStart + fragment.length();
        if (!inLink) {
            if (start >= 0 && position >= start && position <= end)
                break;
            start = end = -1;
            continue;
        }
        // A fragment that continues the current run extends it, and one after a gap starts a new
        // run; the loop stops at the first non-link fragment after a run that holds the position.
        if (start < 0 || fStart != end)
            start = fStart;
        end = fEnd;
    }
    // A run that reaches the block's end is checked here, because no non-link fragment followed it
    // to trigger the check inside the loop.
    if (start >= 0 && !(position >= start && position <= end))
        start = -1;
    if (start < 0)
        return false;
    QTextCursor selection(document());
    selection.setPosition(start);
    selection.setPosition(end, QTextCursor::KeepAnchor);
    // Setting the cursor can scroll to show the selection, so the vertical position is put back
    // and a click does not move the view.
    const int oldV = verticalScrollBar()->value();
    setTextCursor(selection);
    verticalScrollBar()->setValue(oldV);
    url = QUrl(href);
    return true;
}

void TRKRichEdit::mousePressEvent(QMouseEvent *event)
{
    if (m_urlLink && event->button() == Qt::LeftButton) {
        QUrl url;
        if (selectLinkAt(event->position().toPoint(), url)) {
            // The press is handled here, so the matching release and any drag with the left button
            // held are swallowed.
            m_swallowRelease = true;
            event->accept();
            // Only addresses that Platform::isWebScheme accepts are opened here; every clicked
            // link is reported through linkClicked.
            if (Platform::isWebScheme(url))
                Platform::instance().openUrl(url);
            Q_EMIT linkClicked(url);
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void TRKRichEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_swallowRelease && event->button() == Qt::LeftButton) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void TRKRichEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (m_swallowRelease && (event->buttons() & Qt::LeftButton)) {
        event->accept();   // no drag selection starting on a clicked link
        return;
    }
    QTextEdit::mouseMoveEvent(event);
    const bool overLink = m_urlLink && !anchorAt(event->position().toPoint()).isEmpty();
    // The viewport's own cursor is saved once on entering a link and restored on leaving, so a
    // cursor set elsewhere is kept.
    if (overLink && !m_cursorBeforeLink) {
        m_cursorBeforeLink = viewport()->cursor();
        viewport()->setCursor(Qt::PointingHandCursor);
    } else if (!overLink && m_cursorBeforeLink) {
        viewport()->setCursor(*m_cursorBeforeLink);
        m_cursorBeforeLink.reset();
    }
}

void TRKRichEdit::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popupMenu) {
        // The menu learns which view opened it through the zwPopupView property before it runs at
        // the pointer.
        m_popupMenu->setProperty("zwPopupView", QVariant::fromValue<QObject *>(this));
        m_popupMenu->exec(event->globalPos());
        return;
    }
    QTextEdit::contextMenuEvent(event);
}

#pragma once
// The chat view: a rich-text view that appends coloured lines without
// disturbing a reader who has scrolled back or selected text, and that can
// show web addresses as links that open in the browser on a click.
//
// Used for the lobby and room chat, the server-message line and window, the
// profile view and the option dialog's chat sample and login message editor.
#include <QColor>
#include <QCursor>
#include <QList>
#include <QStringList>
#include <QTextEdit>
#include <QUrl>

#include <optional>

class QMenu;

class TRKRichEdit : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(bool URLLink READ URLLink WRITE setURLLink)
public:
    // Vertical distance from the bottom (scroll units) still counted as "at the bottom".
    static constexpr int BottomSlack = 2;

    explicit TRKRichEdit(QWidget *parent = nullptr);

    // Appends one line (text without line end) in a colour: the only way chat
    // and server lines enter a view. A reader at the bottom follows the new
    // line; a reader scrolled back keeps his place; a selection is kept.
    void appendLine(const QString &text, const QColor &color);
    // True when there is no vertical scroll bar or it is within BottomSlack of its end.
    bool isScrolledToBottom() const;

    // When on, web addresses (http, https, ftp, mailto, www.) are shown as links
    // and a left click on one selects it and opens it. Off by default.
    bool URLLink() const { return m_urlLink; }
    void setURLLink(bool on);

    // The lines of the view, one per paragraph.
    QStringList lines() const;
    // Writes the lines as plain Shift-JIS text, each ended by CR LF. False when
    // the file cannot be written (an existing file is then left as it was).
    bool saveLines(const QString &path) const;

    // Context menu shown instead of the standard one (not owned; nullptr: standard).
    void setPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    QMenu *popupMenu() const { return m_popupMenu; }

    // The web addresses found in a text: start, length and the address to open
    // ("www." addresses get "http://").
    struct Link {
        int start = 0;
        int length = 0;
        QUrl url;
    };
    static QList<Link> findLinks(const QString &text);

Q_SIGNALS:
    // A link was clicked (after it was selected and handed to the platform).
    void linkClicked(const QUrl &url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void documentChanged(int position, int removed, int added);
    void markLinks(int fromPosition, int toPosition);
    void clearLinks();
    bool selectLinkAt(const QPoint &viewportPos, QUrl &url);

    bool m_urlLink = false;
    bool m_marking = false;
    bool m_swallowRelease = false;
    QMenu *m_popupMenu = nullptr;
    std::optional<QCursor> m_cursorBeforeLink;
};

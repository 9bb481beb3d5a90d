/*
 * Attaches a helper object to a text box as its child. The helper remembers the last accepted text
 * and cursor position, and on every text change it either accepts the new text or puts the
 * remembered one back. SetLimitedText finds the helper again by its object name and resets that
 * memory while putting text in; otherwise a program-set text over the limit would be taken back by
 * the first change. m_busy marks the helper's own setPlainText calls so that the change signals
 * they raise are ignored.
 */
#include "TextLimit.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

namespace {
template <typename Edit>
class Limiter : public QObject {
public:
    Limiter(Edit *edit, TTextFits fits, std::function<void()> refused, std::function<void()> accepted)
        : QObject(edit)
        , m_edit(edit)
        , m_fits(std::move(fits))
        , m_refused(std::move(refused))
        , m_accepted(std::move(accepted))
        , m_lastText(edit->toPlainText())
        , m_lastCursor(edit->textCursor().position())
    {
        setObjectName(QStringLiteral("zwTextLimiter"));
        QObject::connect(edit, &Edit::textChanged, this, [this] { textChanged(); });
        // A cursor move is recorded only while the text still equals the accepted one. A cursor
        // signal raised by an edit, whose text now differs, must not overwrite the position that a
        // refusal restores.
        QObject::connect(edit, &Edit::cursorPositionChanged, this, [this] {
            if (!m_busy && m_edit->toPlainText() == m_lastText)
                m_lastCursor = m_edit->textCursor().position();
        });
    }

    void setText(const QString &text)
    {
        m_busy = true;
        m_edit->setPlainText(text);
        m_lastText = m_edit->toPlainText();
        m_lastCursor = m_edit->textCursor().position();
        m_busy = false;
    }

private:
    void textChanged()
    {
        if (m_busy)
            return;
        const QString text = m_edit->toPlainText();
        if (text == m_lastText)
            return;
        // A shorter text is accepted even when it still does not fit, so an over-long text put in
        // by the program can be cut down one edit at a time.
        if (m_fits(text) || text.size() < m_lastText.size()) {
            m_lastText = text;
            m_lastCursor = m_edit->textCursor().position();
            if (m_accepted)
                m_accepted();
            return;
        }
        m_busy = true;
        // setPlainText moves the cursor, so the remembered position is set back afterwards,
        // bounded to 0 to the text's length.
        m_edit->setPlainText(m_lastText);
        QTextCursor cursor = m_edit->textCursor();
        cursor.setPosition(qBound(0, m_lastCursor, int(m_lastText.size())));
        m_edit->setTextCursor(cursor);
        m_busy = false;
        if (m_refused)
            m_refused();
    }

    Edit *m_edit;
    TTextFits m_fits;
    std::function<void()> m_refused;
    std::function<void()> m_accepted;
    QString m_lastText;
    int m_lastCursor;
    bool m_busy = false;
};
}  // namespace

void LimitText(QPlainTextEdit *edit, TTextFits fits, std::function<void()> refused, std::function<void()> accepted)
{
    // The edit owns the limiter as its QObject parent, so the limiter is deleted together with the
    // edit.
    new Limiter<QPlainTextEdit>(edit, std::move(fits), std::move(refused), std::move(accepted));
}

void LimitText(QTextEdit *edit, TTextFits fits, std::function<void()> refused, std::function<void()> accepted)
{
    new Limiter<QTextEdit>(edit, std::move(fits), std::move(refused), std::move(accepted));
}

template <typename Edit>
static void setLimited(Edit *edit, const QString &text)
{
    // The child named by Limiter's constructor is taken to be the Limiter of this Edit type that
    // LimitText created. A box without a limiter just gets the text.
    for (QObject *child : edit->children()) {
        if (child->objectName() == QLatin1String("zwTextLimiter")) {
            static_cast<Limiter<Edit> *>(child)->setText(text);
            return;
        }
    }
    edit->setPlainText(text);
}

void SetLimitedText(QPlainTextEdit *edit, const QString &text)
{
    setLimited(edit, text);
}

void SetLimitedText(QTextEdit *edit, const QString &text)
{
    setLimited(edit, text);
}

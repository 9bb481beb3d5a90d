/*
 * Shows a small frameless notice window in the bottom-right corner of the primary screen and pages
 * through a list of messages. AddMessage appends a message and makes it current. ShowAlert shows
 * the window without taking focus and starts a single-shot timer that hides it. The caption's
 * buttons page, delete or hide. Every change goes through showCurrent, which refreshes the text,
 * the position label, the buttons and the height.
 */
#include "AlertWindow.h"

#include "ZWIcons.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The caption strip, in a grey gradient.
class CaptionStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(200, 200, 200));
        g.setColorAt(1, QColor(128, 128, 128));
        p.fillRect(rect(), g);
    }
};
}  // namespace

TAlertWindow::TAlertWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("AlertWindow"));
    // Together with WindowDoesNotAcceptFocus and the NoFocus buttons, this means showing a notice
    // leaves keyboard focus in whatever window had it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("ザワメキ"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_caption = new CaptionStrip(this);
    auto *bar = new QHBoxLayout(m_caption);
    bar->setContentsMargins(4, 1, 2, 1);
    bar->setSpacing(1);
    auto *icon = new QLabel(m_caption);
    icon->setPixmap(AppIconPixmap(16));
    lbPosition = new QLabel(m_caption);
    lbPosition->setObjectName(QStringLiteral("lbPosition"));
    lbPosition->setStyleSheet(QStringLiteral("color: white;"));
    auto makeButton = [this](const QString &name, QStyle::StandardPixmap pixmap, const QString &hint) {
        auto *b = new QToolButton(m_caption);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(pixmap));
        b->setAutoRaise(true);
        b->setFixedSize(18, 16);
        b->setIconSize(QSize(12, 12));
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btnPrevious = makeButton(QStringLiteral("btnPrevious"), QStyle::SP_ArrowLeft, QStringLiteral("前"));
    btnNext = makeButton(QStringLiteral("btnNext"), QStyle::SP_ArrowRight, QStringLiteral("次"));
    btnDelete = makeButton(QStringLiteral("btnDelete"), QStyle::SP_TrashIcon, QStringLiteral("削除"));
    btnClose = makeButton(QStringLiteral("btnClose"), QStyle::SP_TitleBarCloseButton, QStringLiteral("閉じる"));
    bar->addWidget(icon);
    bar->addWidget(lbPosition);
    bar->addStretch(1);
    bar->addWidget(btnPrevious);
    bar->addWidget(btnNext);
    bar->addWidget(btnDelete);
    bar->addWidget(btnClose);
    layout->addWidget(m_caption);

    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setTextFormat(Qt::RichText);
    lbMessage->setWordWrap(true);
    lbMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbMessage->setContentsMargins(6, 4, 6, 4);
    lbMessage->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    lbMessage->setFont(font);
    layout->addWidget(lbMessage, 1);

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(m_displayTime);
    // Timeout and Close only hide the window. The messages stay, and the next ShowAlert shows them
    // again.
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);

    connect(btnPrevious, &QToolButton::clicked, this, &TAlertWindow::Previous);
    connect(btnNext, &QToolButton::clicked, this, &TAlertWindow::Next);
    connect(btnDelete, &QToolButton::clicked, this, &TAlertWindow::DeleteCurrent);
    connect(btnClose, &QToolButton::clicked, this, &QWidget::hide);

    resize(DefaultWidth, DefaultHeight);
}

void TAlertWindow::setDisplayTime(int ms)
{
    m_displayTime = ms;
    m_hideTimer->setInterval(ms);
}

void TAlertWindow::ClearMessages()
{
    m_messages.clear();
    // -1 means no current message: showCurrent blanks the label and disables Previous, Next and
    // Delete. The window is not hidden.
    m_current = -1;
    showCurrent();
}

void TAlertWindow::AddMessage(const QString &message)
{
    m_messages.append(message);
    // The newest message becomes current even while an older one was being read.
    m_current = int(m_messages.size()) - 1;
    showCurrent();
}

void TAlertWindow::ShowAlert()
{
    // With nothing to show, neither the window nor the timer changes.
    if (m_messages.isEmpty())
        return;
    showCurrent();
    placeAtBottomRight();
    show();
    // Restarted on every call, so each alert gets the full display time from its own show.
    m_hideTimer->start();
}

void TAlertWindow::Next()
{
    if (m_current + 1 < m_messages.size()) {
        ++m_current;
        showCurrent();
    }
}

void TAlertWindow::Previous()
{
    if (m_current > 0) {
        --m_current;
        showCurrent();
    }
}

void TAlertWindow::DeleteCurrent()
{
    if (m_current < 0 || m_current >= m_messages.size())
        return;
    m_messages.removeAt(m_current);
    // Keeps the index valid: deleting the third of three moves back to the second. Deleting the
    // only message leaves -1 and hides the window.
    if (m_current >= m_messages.size())
        m_current = int(m_messages.size()) - 1;
    showCurrent();
    if (m_messages.isEmpty())
        hide();
}

QString TAlertWindow::PositionText() const
{
    if (m_messages.isEmpty())
        return {};
    // One-based, e.g. "2 of 3".
    return QString::asprintf("%d of %d", m_current + 1, int(m_messages.size()));
}

QString TAlertWindow::toRichText(const QString &message)
{
    // All markup is escaped first, then only <b>, </b> and <br> are turned back (in any case, kept
    // as typed), so other tags show as text.
    QString text = message.toHtmlEscaped();
    static const QRegularExpression tags(QStringLiteral("&lt;(/?b|br)&gt;"),
                                         QRegularExpression::CaseInsensitiveOption);
    text.replace(tags, QStringLiteral("<\\1>"));
    // CRLF is replaced before a lone LF or CR so it gives one break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    text.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return text;
}

void TAlertWindow::showCurrent()
{
    const bool any = !m_messages.isEmpty();
    lbMessage->setText(any ? toRichText(m_messages.at(m_current)) : QString());
    lbPosition->setText(PositionText());
    btnPrevious->setEnabled(any && m_current > 0);
    btnNext->setEnabled(any && m_current + 1 < m_messages.size());
    btnDelete->setEnabled(any);
    // The window grows with its text, never below its designed size.
    const int textHeight = lbMessage->heightForWidth(DefaultWidth - 2);
    const int wanted = m_caption->sizeHint().height() + textHeight + 2;
    const int height = qMax(DefaultHeight, wanted);
    if (size() != QSize(DefaultWidth, height)) {
        resize(DefaultWidth, height);
        // A visible window is placed again so its bottom edge stays on the screen's bottom and it
        // grows upward.
        if (isVisible())
            placeAtBottomRight();
    }
}

void TAlertWindow::placeAtBottomRight()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // right() is the last pixel column, hence the +1: in an area from 0 to 1919, a 300-wide window
    // goes to x = 1620.
    move(area.right() - width() + 1, area.bottom() - height() + 1);
}

void TAlertWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(211, 211, 211));
    p.fillRect(rect(), g);
    p.setPen(QColor(128, 128, 128));
    // Shrunk by one so the 1-pixel border lies inside the widget, in the gap left by the layout's
    // 1-pixel margins.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

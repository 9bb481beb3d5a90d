/*
 * Draws the three status panels itself, with no child widgets. panelRect splits the width, and
 * panelText and squareColor ask the three callbacks through ask each time the bar paints.
 * paintEvent frames each panel, writes the elided hint in panel 0, and draws a coloured square and
 * a text in each state panel. The callbacks are not watched, so a state change shows only at the
 * bar's next repaint.
 */
#include "ZWStatusBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TZWStatusBar::TZWStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    setMinimumHeight(fontMetrics().height() + 6);
    // Hints come and go as the mouse moves; the bar repaints with each.
    connect(this, &QStatusBar::messageChanged, this, [this] { update(); });
}

QRect TZWStatusBar::panelRect(int panel) const
{
    const int w = width();
    // On a bar narrower than 200 pixels, panel 0 shrinks to zero width instead of going negative.
    // For example, width 800 gives panel 0 the pixels 0 to 600, panel 1 600 to 705 and panel 2 705
    // to 800 (95 wide).
    const int first = qMax(0, w - StatePanelsWidth);
    switch (panel) {
    case 0: return QRect(0, 0, first, height());
    case 1: return QRect(first, 0, ServerPanelWidth, height());
    case 2: return QRect(first + ServerPanelWidth, 0, qMax(0, w - first - ServerPanelWidth), height());
    default: return {};
    }
}

QString TZWStatusBar::panelText(int panel) const
{
    switch (panel) {
    case 0: return currentMessage();
    case 1:
        // Panel 1 stays blank while the server page's tab is hidden; squareColor then returns an
        // invalid colour, and paintEvent draws neither square nor text.
        if (!ask(ServerTabShown))
            return {};
        return ask(ServerRunning) ? QStringLiteral("サーバ稼働中") : QStringLiteral("サーバ停止中");
    case 2: return ask(LoggedIn) ? QStringLiteral("ログイン中") : QStringLiteral("未ログイン");
    default: return {};
    }
}

QColor TZWStatusBar::squareColor(int panel) const
{
    if (panel == 1 && ask(ServerTabShown))
        return ask(ServerRunning) ? QColor(Qt::green) : QColor(Qt::gray);
    if (panel == 2)
        return ask(LoggedIn) ? QColor(Qt::green) : QColor(Qt::gray);
    return {};
}

void TZWStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QFontMetrics fm(font());
    // Each panel gets its own frame and a clip on its inside, so a long text cannot spill into the
    // next panel.
    for (int panel = 0; panel < 3; ++panel) {
        const QRect r = panelRect(panel);
        // A sunken frame per panel, as status bars draw them.
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());

        const QRect inner = r.adjusted(1, 1, -1, -1);
        p.save();
        p.setClipRect(inner);
        const QString text = panelText(panel);
        if (panel == 0) {
            p.setPen(palette().color(QPalette::WindowText));
            // The hint is elided on the right to the inner width less 5 pixels, which matches the
            // 3-pixel left and 2-pixel right insets.
            p.drawText(inner.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(text, Qt::ElideRight, inner.width() - 5));
        } else if (!text.isEmpty()) {
            // The square 2 pixels right of and 1 below the corner; the text 15 right and 1 below.
            const QRect textRect(inner.left() + 15, inner.top() + 1, inner.width() - 15, inner.height() - 1);
            p.setPen(squareColor(panel));
            p.drawText(QRect(inner.left() + 2, inner.top() + 1, 13, inner.height() - 1),
                       Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("■"));
            p.setPen(Qt::black);
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
        }
        p.restore();
    }
}

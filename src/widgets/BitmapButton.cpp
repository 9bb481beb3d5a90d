/*
 * Paints a button from one pixmap per state, and falls back to the style's push button when no
 * normal picture is set. setPicture turns each image into a see-through pixmap and sizes the
 * button to the normal one. Enter and leave events track hover, and shownState chooses between
 * normal, pressed and hovered. paintEvent uses the normal picture when the chosen one is missing.
 */
#include "BitmapButton.h"

#include "SkinBitmaps.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

TBitmapButton::TBitmapButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // WA_Hover asks for repaints as the pointer enters and leaves; NoFocus keeps the button out of
    // the keyboard focus chain.
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::NoFocus);
}

void TBitmapButton::setPicture(State state, const QImage &picture)
{
    m_pictures[state] = SkinBitmaps::TransparentPicture(picture);
    // Only the normal picture sets the size; a mouse-over or pressed picture of another size is
    // drawn from the top-left corner without resizing.
    if (state == Up && !m_pictures[Up].isNull())
        resize(m_pictures[Up].size());
    updateGeometry();
    update();
}

TBitmapButton::State TBitmapButton::shownState() const
{
    if (!isEnabled())
        return Up;
    if (isDown())
        return Down;
    if (m_hover)
        return Active;
    return Up;
}

QSize TBitmapButton::sizeHint() const
{
    if (hasPictures())
        return m_pictures[Up].size();
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, textSize, this);
}

void TBitmapButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!hasPictures()) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        if (isDown())
            option.state |= QStyle::State_Sunken;
        else
            option.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
        return;
    }
    QPixmap shown = m_pictures[shownState()];
    if (shown.isNull())
        shown = m_pictures[Up];
    painter.drawPixmap(0, 0, shown);
}

void TBitmapButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TBitmapButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool TBitmapButton::hitButton(const QPoint &pos) const
{
    // Any point inside the widget's rectangle counts as a hit, including the see-through area
    // around the drawn shape.
    return rect().contains(pos);
}

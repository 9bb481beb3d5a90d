#pragma once
// A push button drawn from three pictures: normal, mouse over and pressed.
// Each picture's bottom-left pixel colour is see-through, so the window's
// background shows around the drawn shape. The pressed picture shows while
// the mouse button is held on the button and the pointer is over it, the
// mouse-over picture while the pointer is over it, the normal one otherwise.
// A disabled button shows its normal picture and does not react.
//
// Without a normal picture it is drawn as an ordinary push button with its text.
#include <QAbstractButton>
#include <QPixmap>

class TBitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Up, Active, Down };

    explicit TBitmapButton(QWidget *parent = nullptr);

    // Sets one picture (made see-through by its bottom-left pixel). Setting the
    // normal picture resizes the button to its width and height.
    void setPicture(State state, const QImage &picture);
    QPixmap picture(State state) const { return m_pictures[state]; }
    bool hasPictures() const { return !m_pictures[Up].isNull(); }

    // The picture drawn now.
    State shownState() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QPixmap m_pictures[3];
    bool m_hover = false;
};

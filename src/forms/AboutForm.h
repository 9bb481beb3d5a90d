#pragma once
// The version window: product and version labels, scrolling credits, "OK".
// A double click on the credits says thanks.
#include <QDialog>
#include <QFrame>
#include <QStringList>

class QLabel;
class QPushButton;
class QTimer;

// A black box of white text that scrolls up one pixel per step and starts
// again from below when the text has passed.
class TCreditsBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int StepInterval = 65;

    explicit TCreditsBox(QWidget *parent = nullptr);

    void setLines(const QStringList &lines);
    const QStringList &lines() const { return m_lines; }
    int offset() const { return m_offset; }
    // Moves the text up by one pixel (the timer calls this).
    void step();

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int textHeight() const;

    QStringList m_lines;
    int m_offset = 0;   // top of the text, from the top of the box
    QTimer *m_timer;
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    TCreditsBox *Credits;
    QLabel *lbProduct;
    QLabel *lbVersion;
    QPushButton *btnOK;

    static QStringList creditLines();

private:
    void CreditsDblClick();
};

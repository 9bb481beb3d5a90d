#pragma once
// The splash window shown while the program starts: product name, version
// label, a progress bar stepped once per window created, and the state line.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPropertyAnimation;

class TSprashForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int FadeTime = 700;

    explicit TSprashForm(QWidget *parent = nullptr);

    QLabel *imgIcon;
    QLabel *lbProduct;
    QLabel *lbEdition;
    QLabel *lbVersion;
    QProgressBar *ProgressBar;
    QLabel *lbState;

    // Advances the progress bar by one.
    void Step();
    // Fades the window out over FadeTime milliseconds, then closes and deletes it.
    void FadeOutAndRelease();

protected:
    void paintEvent(QPaintEvent *event) override;
};

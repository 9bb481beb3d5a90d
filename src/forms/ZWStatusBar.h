#pragma once
// The main window's status bar: three panels drawn by the program.
//   0  the bar's width less 200: the hint of the control under the mouse
//   1  105 pixels: the server state, only while the server page's tab is shown
//   2  the rest: the login state
// Each state panel shows a square (lime when on, grey when off) and a text.
#include <QColor>
#include <QStatusBar>

#include <functional>

class TZWStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int StatePanelsWidth = 200;
    static constexpr int ServerPanelWidth = 105;

    explicit TZWStatusBar(QWidget *parent = nullptr);

    // Asked at every paint; unset reads as false.
    std::function<bool()> ServerTabShown;
    std::function<bool()> ServerRunning;
    std::function<bool()> LoggedIn;

    QRect panelRect(int panel) const;
    // What a panel shows: the hint, the state text, or empty when nothing is drawn.
    QString panelText(int panel) const;
    // The colour of a state panel's square; invalid when none is drawn.
    QColor squareColor(int panel) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static bool ask(const std::function<bool()> &query) { return query && query(); }
};

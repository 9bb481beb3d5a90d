#pragma once
// The update window: one line of progress text, the byte counter and the
// progress bar of the installer download. Created for each update check,
// destroyed when closed; fixed size, no caption buttons, above other windows,
// centred on the desktop.
#include <QWidget>

class QLabel;
class QProgressBar;

class TfrmUpdate : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 360;
    static constexpr int FormHeight = 118;

    explicit TfrmUpdate(QWidget *parent = nullptr);

    QLabel *lbLog;        // the last progress line, word-wrapped
    QLabel *lbStatus;     // "%d / %d バイト"
    QProgressBar *PBar;   // follows the installer download

    // While a check runs the window refuses to close (the program ends this
    // state before closing it itself); once the check has stopped with its
    // last line shown, the desktop's close request is honoured.
    void setCheckRunning(bool running) { m_checkRunning = running; }
    bool checkRunning() const { return m_checkRunning; }

    // "%d / %d バイト" with the bytes received and the expected size.
    static QString StatusText(qint64 received, qint64 fileSize);

Q_SIGNALS:
    // The window was closed (it is destroyed right after).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_checkRunning = false;
};

#pragma once
// The "サーバ" page: start/stop button, status label, server log and the
// list of logged-in users. Its tab is shown only in server mode.
//
// The page holds the controls and the start/stop handler; the server's
// events are handled by the main window (MainFormServer.cpp), which writes
// to these controls.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TMainForm;

class TServerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int LogItemHeight = 14;

    TServerPage(TMainForm *mainForm, QWidget *parent = nullptr);

    TMainForm *MainForm;
    QVBoxLayout *PageLayout;

    QWidget *TopBar;
    QLabel *lbServerStatus;
    QPushButton *btnStartServer;
    QSplitter *Splitter;
    QListWidget *lbServerLog;
    QTreeWidget *LvServerUser;   // columns "ID", "ハンドル"

    // The start/stop button's handler; the main window also calls it once at
    // start-up when server mode and automatic start are both on. Copies the
    // settings into a stopped server, then starts or stops it; a start that
    // fails tells the user which port could not be opened.
    void btnStartServerClick();

    // Adds "<time stamp>: <text>" to the server log and scrolls so that the
    // new line is the top visible line.
    void AddLog(const QString &text);
    QStringList LogLines() const;

    // The message shown when the server cannot be started on that port.
    static QString StartErrorText(int port);

    // The time stamp of a log line: the locale's short date without its year
    // ("03/05" in the Japanese "yyyy/MM/dd" form), a space and the time with
    // seconds ("6:01:02").
    static QString TimeStamp(const QDateTime &when, const QLocale &locale);
    // Clock and locale of the time stamps (tests replace them).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    QLocale StampLocale = QLocale::system();

    // The user list.
    void AddUser(const QString &id, const QString &nick);
    // The first row whose ID is id, or nullptr.
    QTreeWidgetItem *FindUser(const QString &id) const;
    void RemoveUser(const QString &id);
    void SetUserNick(const QString &id, const QString &nick);
    void ClearUsers();
    int UserCount() const;
};

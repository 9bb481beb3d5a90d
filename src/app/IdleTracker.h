#pragma once
// Away on idle: the idle library (libIdleTracker.so in the base folder) tells
// how long the user has given no input; after more than the chosen minutes
// the user's status becomes "退席中" and the nickname gets "(アイドル中)",
// and both are put back when input resumes.
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class IdleLibrary;
class QWidget;

// The idle library's file in the base folder.
QString IdleLibraryPath();

// One loaded idle library: initialised when created, stopped and unloaded
// when destroyed.
class TIdleTracker {
public:
    // Loads the library at path (default: IdleLibraryPath()) through the
    // Platform seam and starts it.
    explicit TIdleTracker(const QString &libraryPath = QString());
    ~TIdleTracker();
    TIdleTracker(const TIdleTracker &) = delete;
    TIdleTracker &operator=(const TIdleTracker &) = delete;

    bool isLoaded() const { return m_library != nullptr; }
    // Milliseconds since the last keyboard or mouse input; 0 when not loaded.
    quint32 idleTime();

private:
    std::unique_ptr<IdleLibrary> m_library;
};

// What the idle check changes: the user's status and nickname, as the lobby
// window holds and sends them.
class TIdleStatusTarget {
public:
    virtual ~TIdleStatusTarget() = default;
    virtual quint8 currentStatus() const = 0;     // index into the status list
    virtual QString currentNick() const = 0;
    virtual void setStatus(quint8 status) = 0;    // sent through the lobby client
    virtual void setNick(const QString &nick) = 0;
};

inline constexpr quint8 kAwayStatus = 4;   // "退席中"

// The idle flag with the status and nickname remembered when it was set.
class TIdleCheck {
public:
    // At login: the flag is cleared.
    void reset() { m_idle = false; }
    // One check with the idle time read from the tracker. Away after more
    // than idleMinutes × 60000 ms; back when it is no longer more.
    void check(quint32 idleMs, int idleMinutes, TIdleStatusTarget &target);

    bool isIdle() const { return m_idle; }
    quint8 savedStatus() const { return m_savedStatus; }
    QString savedNick() const { return m_savedNick; }

    static QString idleSuffix();   // "(アイドル中)"

private:
    bool m_idle = false;
    quint8 m_savedStatus = 0;
    QString m_savedNick;
};

// The idle tracking of one login: the tracker, the 1000 ms check timer and
// the idle check. The main window calls start at login, stop at logout and
// setOptions when the options dialog is confirmed while logged in.
class TIdleWatch : public QObject {
    Q_OBJECT
public:
    TIdleWatch(TIdleStatusTarget *target, QWidget *dialogParent, QObject *parent = nullptr);
    ~TIdleWatch() override;

    // The library loaded by start (default: IdleLibraryPath()).
    void setLibraryPath(const QString &path) { m_libraryPath = path; }
    int interval() const { return m_timer.interval(); }
    void setInterval(int ms) { m_timer.setInterval(ms); }

    // Login: clears the idle flag; with idleCheck on, loads the tracker
    // (telling the user when it cannot be loaded) and starts the timer.
    void start(bool idleCheck, int idleMinutes);
    // Logout: stops the timer and unloads the tracker; the status and the
    // nickname are left as they are.
    void stop();
    // Options confirmed while logged in: the timer follows idleCheck; a tracker
    // is loaded when none has been tried during this login.
    void setOptions(bool idleCheck, int idleMinutes);

    // One timer tick; does nothing without a loaded tracker.
    void tick();

    bool isActive() const { return m_loggedIn; }
    bool isTimerRunning() const { return m_timer.isActive(); }
    bool hasTracker() const { return m_tracker && m_tracker->isLoaded(); }
    const TIdleCheck &idleCheck() const { return m_check; }

    static QString loadErrorText();   // "IdleTracker.dllが読み込めません"

private:
    void enable(bool idleCheck);

    TIdleStatusTarget *m_target;
    QWidget *m_dialogParent;
    QString m_libraryPath;
    QTimer m_timer;
    std::unique_ptr<TIdleTracker> m_tracker;
    TIdleCheck m_check;
    int m_idleMinutes = 15;
    bool m_loggedIn = false;
    bool m_loadAttempted = false;   // during this login
};

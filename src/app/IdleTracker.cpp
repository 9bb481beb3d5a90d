/*
 * Loads the idle library through the platform and polls its idle time on each timer tick while
 * logged in. When the idle time crosses the limit, it swaps the user's status and nickname.
 * TIdleWatch owns the timer and the tracker, TIdleCheck keeps the idle flag and the values it
 * replaced, and TIdleStatusTarget receives the changes. setOptions touches the timer only between
 * start and stop.
 */
#include "IdleTracker.h"

#include "Dialogs.h"
#include "Option.h"
#include "Platform.h"

#include <QPointer>

QString IdleLibraryPath()
{
    return BaseFile(QStringLiteral("libIdleTracker.so"));
}

// ---------------------------------------------------------------------------

TIdleTracker::TIdleTracker(const QString &libraryPath)
    : m_library(Platform::instance().loadIdleLibrary(libraryPath.isEmpty() ? IdleLibraryPath() : libraryPath))
{
    // init and exit are called only on a loaded library, so a failed load leaves an inert tracker
    // whose idleTime() is 0.
    if (m_library)
        m_library->init();
}

TIdleTracker::~TIdleTracker()
{
    if (m_library)
        m_library->exit();
}

quint32 TIdleTracker::idleTime()
{
    return m_library ? m_library->idleTime() : 0;
}

// ---------------------------------------------------------------------------

QString TIdleCheck::idleSuffix()
{
    return QStringLiteral("(アイドル中)");
}

void TIdleCheck::check(quint32 idleMs, int idleMinutes, TIdleStatusTarget &target)
{
    // Widened to 64 bits so a large minute count cannot overflow. Example: 15 minutes is 900000
    // ms, and exactly 900000 ms idle is not yet over.
    const bool over = qint64(idleMs) > qint64(idleMinutes) * 60000;
    if (over && !m_idle) {
        m_idle = true;
        // Saved only on the transition into idle, so later ticks do not save the already suffixed
        // nickname.
        m_savedStatus = target.currentStatus();
        m_savedNick = target.currentNick();
        target.setStatus(kAwayStatus);
        target.setNick(m_savedNick + idleSuffix());
    } else if (!over && m_idle) {
        m_idle = false;
        target.setStatus(m_savedStatus);
        target.setNick(m_savedNick);
    }
}

// ---------------------------------------------------------------------------

TIdleWatch::TIdleWatch(TIdleStatusTarget *target, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_target(target), m_dialogParent(dialogParent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TIdleWatch::tick);
}

TIdleWatch::~TIdleWatch() = default;

QString TIdleWatch::loadErrorText()
{
    return QStringLiteral("IdleTracker.dllが読み込めません");
}

void TIdleWatch::start(bool idleCheck, int idleMinutes)
{
    m_loggedIn = true;
    // Cleared at each login, so a library that failed to load is tried and reported once per
    // login.
    m_loadAttempted = false;
    m_check.reset();
    m_idleMinutes = idleMinutes;
    enable(idleCheck);
}

void TIdleWatch::stop()
{
    m_loggedIn = false;
    m_timer.stop();
    m_tracker.reset();
}

void TIdleWatch::setOptions(bool idleCheck, int idleMinutes)
{
    m_idleMinutes = idleMinutes;
    if (m_loggedIn)
        enable(idleCheck);
}

void TIdleWatch::enable(bool idleCheck)
{
    if (!idleCheck) {
        m_timer.stop();
        return;
    }
    // Even after a failed load the timer is started below; tick() then returns early because there
    // is no tracker.
    if (!m_tracker && !m_loadAttempted) {
        m_loadAttempted = true;
        auto tracker = std::make_unique<TIdleTracker>(m_libraryPath);
        if (tracker->isLoaded()) {
            m_tracker = std::move(tracker);
        } else {
            // The message box runs a nested event loop: the login may end
            // (stop) or options may change meanwhile.
            QPointer<TIdleWatch> self(this);
            Dialogs::instance().messageBox(m_dialogParent, loadErrorText(), Dialogs::defaultTitle(),
                                           Dialogs::NoIcon, Dialogs::Ok);
            // The nested loop may have destroyed this object or run stop(); in either case the
            // timer must not be started.
            if (!self || !m_loggedIn)
                return;
        }
    }
    m_timer.start();
}

void TIdleWatch::tick()
{
    // m_target is not owned and may be null, in which case ticks do nothing.
    if (!m_loggedIn || !m_tracker || !m_tracker->isLoaded() || !m_target)
        return;
    m_check.check(m_tracker->idleTime(), m_idleMinutes, *m_target);
}

/*
 * Supplies the Qt implementation of the desktop services, along with the switch that lets another
 * Platform take its place. Platform::instance returns whatever install last stored in g_installed,
 * and otherwise a QtPlatform built on first use. ScopedPlatform records the pointer it replaces
 * and restores it when destroyed, so nested scopes unwind in reverse order. QtPlatform creates one
 * QSoundEffect, parented to the application, on the first playable file and reuses it for every
 * later sound. The idle-library wrapper resolves its three functions at load time, so a library
 * that lacks any of them is never handed to callers.
 */
#include "Platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QProcess>
#include <QSoundEffect>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// The services from the last install call; nullptr selects the Qt ones. Not owned here.
Platform *g_installed = nullptr;

QtPlatform &qtPlatform()
{
    // Built on the first call and kept until the program ends.
    static QtPlatform platform;
    return platform;
}

class QtIdleLibrary : public IdleLibrary {
public:
    using VoidFn = void (*)();
    using TimeFn = quint32 (*)();

    explicit QtIdleLibrary(const QString &path) : m_library(path) {}
    // Unloading invalidates the resolved function pointers, so they must not be used after this
    // object is gone.
    ~QtIdleLibrary() override { m_library.unload(); }

    bool load()
    {
        // init, idleTime and exit call through without checking for null, so they are only valid
        // after load returned true; loadIdleLibrary keeps that rule by returning nullptr
        // otherwise.
        if (!m_library.load())
            return false;
        m_init = reinterpret_cast<VoidFn>(m_library.resolve("IdleTrackerInit"));
        m_time = reinterpret_cast<TimeFn>(m_library.resolve("GetIdleTime"));
        m_exit = reinterpret_cast<VoidFn>(m_library.resolve("TrackerExit"));
        return m_init && m_time && m_exit;
    }
    void init() override { m_init(); }
    quint32 idleTime() override { return m_time(); }
    void exit() override { m_exit(); }

private:
    QLibrary m_library;
    VoidFn m_init = nullptr;
    TimeFn m_time = nullptr;
    VoidFn m_exit = nullptr;
};
}  // namespace

bool Platform::isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
            || scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto"));
}

Platform &Platform::instance()
{
    return g_installed ? *g_installed : qtPlatform();
}

void Platform::install(Platform *platform)
{
    g_installed = platform;
}

// ---------------------------------------------------------------------------

struct QtPlatform::Sound {
    // Owned by the application object, so it goes before the application does.
    QPointer<QSoundEffect> effect;
};

QtPlatform::QtPlatform() : m_sound(std::make_unique<Sound>()) {}
QtPlatform::~QtPlatform() = default;

void QtPlatform::playSound(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        beep();
        return;
    }
    // The QPointer turns null if the application deletes the effect, so the next call builds a new
    // one instead of using a freed object.
    if (!m_sound->effect) {
        QSoundEffect *effect = new QSoundEffect(qApp);
        m_sound->effect = effect;
        // Using the effect as context ends this connection when the effect is deleted; a source
        // that fails to load reports Error and falls back to the default alert.
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [this, effect] {
            if (effect->status() == QSoundEffect::Error)
                beep();
        });
    }
    // Stopping first makes the new file replace a sound that is still playing.
    m_sound->effect->stop();
    // An absolute path keeps a relative path tied to the current directory at the time of this
    // call.
    m_sound->effect->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    m_sound->effect->play();
}

void QtPlatform::stopSound()
{
    if (m_sound->effect)
        m_sound->effect->stop();
}

void QtPlatform::beep()
{
    QApplication::beep();
}

void QtPlatform::flashWindow(QWidget *window)
{
    // A duration of 0 keeps the alert going until the window is activated; the top-level window is
    // alerted even when a child widget is passed.
    if (window)
        QApplication::alert(window->window(), 0);
}

void QtPlatform::bringToFront(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    // Only the minimised bit is cleared, so a window that was maximised before minimising comes
    // back maximised.
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget *QtPlatform::activeWindow()
{
    return QApplication::activeWindow();
}

bool QtPlatform::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtPlatform::openUrl(const QUrl &url)
{
    if (!isWebScheme(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool QtPlatform::openFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool QtPlatform::openFolder(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool QtPlatform::startProgram(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

std::unique_ptr<IdleLibrary> QtPlatform::loadIdleLibrary(const QString &path)
{
    auto library = std::make_unique<QtIdleLibrary>(path);
    // A library that cannot be loaded, or lacks a function, is destroyed here and unloaded by its
    // destructor.
    if (!library->load())
        return nullptr;
    return library;
}

// ---------------------------------------------------------------------------

ScopedPlatform::ScopedPlatform(Platform *platform)
    : m_previous(g_installed)
{
    // m_previous was read before this call, so the destructor puts back exactly what this scope
    // replaced.
    Platform::install(platform);
}

ScopedPlatform::~ScopedPlatform()
{
    Platform::install(m_previous);
}

QString ProgramFileVersion()
{
    // ZAWAMEKI_VERSION must be defined as a string literal when this file is compiled.
    return QStringLiteral(ZAWAMEKI_VERSION);
}

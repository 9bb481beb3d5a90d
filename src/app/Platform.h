#pragma once
// The desktop services the program calls: sounds, flashing and raising
// windows, opening addresses, files and folders, starting programs, and the
// idle library. The program uses the Qt implementation; tests install a
// recording fake with Platform::install (or ScopedPlatform).
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QWidget;

// The three calls of the idle library (IdleTrackerInit, GetIdleTime, TrackerExit).
class IdleLibrary {
public:
    virtual ~IdleLibrary() = default;
    virtual void init() = 0;
    // Milliseconds since the user's last keyboard or mouse input.
    virtual quint32 idleTime() = 0;
    virtual void exit() = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Starts playing a sound file and returns at once; a new sound replaces the
    // one playing. A file that cannot be found gives the default alert sound.
    virtual void playSound(const QString &path) = 0;
    // Stops the sound that playSound started, when one is still playing.
    virtual void stopSound() {}
    // The default alert sound.
    virtual void beep() = 0;
    // Flashes the window's caption and taskbar entry until it comes to the foreground.
    virtual void flashWindow(QWidget *window) = 0;
    // Restores the window when it is minimised, raises it and activates it.
    virtual void bringToFront(QWidget *window) = 0;
    // The window that has the keyboard focus now (nullptr: another program's).
    virtual QWidget *activeWindow() = 0;
    // Whether the desktop shows tray icons.
    virtual bool trayAvailable() = 0;
    // Opens a web address with the desktop's browser or mail program. Only
    // http, https, ftp and mailto addresses are opened; false for the rest.
    virtual bool openUrl(const QUrl &url) = 0;
    // Opens a document or a folder with the desktop's default handler.
    virtual bool openFile(const QString &path) = 0;
    virtual bool openFolder(const QString &path) = 0;
    // Starts a program, detached from this one.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
    // Loads the idle library at path and finds its three functions; nullptr
    // when it cannot be loaded or lacks one of them.
    virtual std::unique_ptr<IdleLibrary> loadIdleLibrary(const QString &path) = 0;

    // True for the address schemes openUrl opens.
    static bool isWebScheme(const QUrl &url);

    // The services the program uses: the installed ones, else the Qt ones.
    static Platform &instance();
    // Installs services (nullptr goes back to the Qt ones). Not owned.
    static void install(Platform *platform);
};

class QtPlatform : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;
    void playSound(const QString &path) override;
    void stopSound() override;
    void beep() override;
    void flashWindow(QWidget *window) override;
    void bringToFront(QWidget *window) override;
    QWidget *activeWindow() override;
    bool trayAvailable() override;
    bool openUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;
    bool openFolder(const QString &path) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
    std::unique_ptr<IdleLibrary> loadIdleLibrary(const QString &path) override;

private:
    struct Sound;
    std::unique_ptr<Sound> m_sound;
};

// Installs services for the lifetime of this object, then puts back what was there.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform *platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform &) = delete;
    ScopedPlatform &operator=(const ScopedPlatform &) = delete;

private:
    Platform *m_previous;
};

// The version of this program ("1.0.0"), as its version label shows it.
QString ProgramFileVersion();

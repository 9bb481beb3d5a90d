#pragma once
// Test doubles of the Dialogs and Platform seams. Header only, so tests of any
// area can include it ("forms/support_fakes.h").
//
//   FakeDialogs dialogs;                  // installed while it lives
//   dialogs.answers << Dialogs::No;       // the next message box answers No
//   dialogs.saveNames << "/tmp/x.log";    // the next save dialog returns this
//   ... code under test ...
//   QCOMPARE(dialogs.calls.size(), 1);
//   QCOMPARE(dialogs.calls[0].text, "...");
//
// Calls with no prepared answer return the cancel-like answer (Cancel/No, an
// empty file name, false).
#include "Dialogs.h"
#include "Platform.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class FakeDialogs : public Dialogs {
public:
    struct Call {
        QString kind;   // "message", "input", "open", "save", "folder", "font"
        QString text;   // message text, input prompt or file dialog title
        QString title;
        Icon icon = NoIcon;
        Buttons buttons;
        FileRequest request;   // file dialogs
        QString value;         // input box start value
        bool password = false;
    };

    FakeDialogs() : m_scope(this) {}

    QList<Call> calls;
    QList<Button> answers;          // message boxes
    QStringList inputs;             // input boxes (OK with this text)
    QStringList openNames;          // open dialogs
    QStringList saveNames;          // save dialogs
    QStringList folders;            // folder dialogs
    QList<QFont> fonts;             // font dialogs
    // Called for every call after it is recorded (to act while a box is "open").
    std::function<void(const Call &)> onCall;

    QStringList messageTexts() const
    {
        QStringList out;
        for (const Call &c : calls)
            if (c.kind == QLatin1String("message"))
                out << c.text;
        return out;
    }

    Button messageBox(QWidget *, const QString &text, const QString &title, Icon icon,
                      Buttons buttons) override
    {
        Call c;
        c.kind = QStringLiteral("message");
        c.text = text;
        c.title = title;
        c.icon = icon;
        c.buttons = buttons;
        record(c);
        if (!answers.isEmpty())
            return answers.takeFirst();
        if (buttons.testFlag(Cancel))
            return Cancel;
        if (buttons.testFlag(No))
            return No;
        return Ok;
    }

    bool inputBox(QWidget *, const QString &title, const QString &prompt, QString &value,
                  bool password) override
    {
        Call c;
        c.kind = QStringLiteral("input");
        c.text = prompt;
        c.title = title;
        c.value = value;
        c.password = password;
        record(c);
        if (inputs.isEmpty())
            return false;
        value = inputs.takeFirst();
        return true;
    }

    QString openFileName(QWidget *, const FileRequest &request) override
    {
        return file(QStringLiteral("open"), request, openNames);
    }

    QString saveFileName(QWidget *, const FileRequest &request) override
    {
        return file(QStringLiteral("save"), request, saveNames);
    }

    QString existingFolder(QWidget *, const QString &title, const QString &folder) override
    {
        Call c;
        c.kind = QStringLiteral("folder");
        c.text = title;
        c.value = folder;
        record(c);
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }

    bool chooseFont(QWidget *, QFont &font) override
    {
        Call c;
        c.kind = QStringLiteral("font");
        record(c);
        if (fonts.isEmpty())
            return false;
        font = fonts.takeFirst();
        return true;
    }

private:
    void record(const Call &c)
    {
        calls << c;
        if (onCall)
            onCall(c);
    }

    QString file(const QString &kind, const FileRequest &request, QStringList &names)
    {
        Call c;
        c.kind = kind;
        c.text = request.title;
        c.request = request;
        record(c);
        // A prepared name the dialog's own check refuses is skipped, as a user
        // would pick again; the next prepared name is tried.
        while (!names.isEmpty()) {
            const QString name = names.takeFirst();
            if (!request.accept || request.accept(name))
                return name;
        }
        return {};
    }

    ScopedDialogs m_scope;
};

class FakeIdleLibrary : public IdleLibrary {
public:
    quint32 idle = 0;
    int inits = 0;
    int exits = 0;
    void init() override { ++inits; }
    quint32 idleTime() override { return idle; }
    void exit() override { ++exits; }
};

class FakePlatform : public Platform {
public:
    FakePlatform() : m_scope(this) {}

    // Every call as "name argument" ("openUrl http://x/", "flash", ...), in order.
    QStringList log;
    QList<QUrl> openedUrls;
    QStringList sounds;
    QList<QWidget *> flashed;
    QList<QWidget *> broughtToFront;
    int beeps = 0;
    bool tray = true;                  // trayAvailable()
    QWidget *active = nullptr;         // activeWindow()
    bool activeFromApplication = false; // activeWindow(): ask QApplication instead
    // loadIdleLibrary returns this library (nullptr: cannot load). The fake keeps
    // ownership until the call hands it out.
    std::unique_ptr<FakeIdleLibrary> idleLibrary;
    QStringList idleLibraryPaths;

    void playSound(const QString &path) override
    {
        sounds << path;
        log << QStringLiteral("playSound ") + path;
    }
    void beep() override
    {
        ++beeps;
        log << QStringLiteral("beep");
    }
    void flashWindow(QWidget *window) override
    {
        flashed << window;
        log << QStringLiteral("flash");
    }
    void bringToFront(QWidget *window) override
    {
        broughtToFront << window;
        log << QStringLiteral("bringToFront");
        if (window && window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        if (window)
            window->show();
    }
    QWidget *activeWindow() override;
    bool trayAvailable() override { return tray; }
    bool openUrl(const QUrl &url) override
    {
        log << QStringLiteral("openUrl ") + url.toString();
        if (!isWebScheme(url))
            return false;
        openedUrls << url;
        return true;
    }
    bool openFile(const QString &path) override
    {
        log << QStringLiteral("openFile ") + path;
        return true;
    }
    bool openFolder(const QString &path) override
    {
        log << QStringLiteral("openFolder ") + path;
        return true;
    }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        log << QStringLiteral("startProgram ") + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return true;
    }
    std::unique_ptr<IdleLibrary> loadIdleLibrary(const QString &path) override
    {
        idleLibraryPaths << path;
        log << QStringLiteral("loadIdleLibrary ") + path;
        return std::move(idleLibrary);
    }

private:
    ScopedPlatform m_scope;
};

#include <QApplication>
inline QWidget *FakePlatform::activeWindow()
{
    return activeFromApplication ? QApplication::activeWindow() : active;
}

#pragma once
// Recording fakes of the Platform and Dialogs seams for the theme, sound,
// word-reaction and idle tests.
#include "Dialogs.h"
#include "Platform.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace themes_test {

class FakeIdleLibrary : public IdleLibrary {
public:
    struct Calls {
        int init = 0;
        int exit = 0;
        int reads = 0;
        quint32 idle = 0;   // the idle time the library reports
    };
    explicit FakeIdleLibrary(Calls *calls) : m_calls(calls) {}
    void init() override { ++m_calls->init; }
    quint32 idleTime() override
    {
        ++m_calls->reads;
        return m_calls->idle;
    }
    void exit() override { ++m_calls->exit; }

private:
    Calls *m_calls;
};

// Records every call as a line of text ("sound:<path>", "beep", "flash",
// "front"); the active window and the idle library are set by the test.
class RecordingPlatform : public Platform {
public:
    QStringList calls;
    QWidget *active = nullptr;
    bool idleLibraryLoads = true;
    QString idleLibraryPath;            // the path last asked for
    FakeIdleLibrary::Calls idle;

    void playSound(const QString &path) override { calls << QStringLiteral("sound:") + path; }
    void beep() override { calls << QStringLiteral("beep"); }
    void flashWindow(QWidget *window) override { calls << QStringLiteral("flash:") + name(window); }
    void bringToFront(QWidget *window) override { calls << QStringLiteral("front:") + name(window); }
    QWidget *activeWindow() override { return active; }
    bool trayAvailable() override { return false; }
    bool openUrl(const QUrl &) override { return false; }
    bool openFile(const QString &) override { return false; }
    bool openFolder(const QString &) override { return false; }
    bool startProgram(const QString &, const QStringList &) override { return false; }
    std::unique_ptr<IdleLibrary> loadIdleLibrary(const QString &path) override
    {
        idleLibraryPath = path;
        if (!idleLibraryLoads)
            return nullptr;
        return std::make_unique<FakeIdleLibrary>(&idle);
    }

private:
    static QString name(QWidget *window) { return window ? window->objectName() : QStringLiteral("(none)"); }
};

// Records message boxes ("<text>" per box) and answers with `answer`.
// onMessage runs inside the box, as a nested event would.
class RecordingDialogs : public Dialogs {
public:
    QStringList messages;
    QList<Icon> icons;
    Button answer = Ok;
    std::function<void()> onMessage;

    Button messageBox(QWidget *, const QString &text, const QString &, Icon icon, Buttons) override
    {
        messages << text;
        icons << icon;
        if (onMessage)
            onMessage();
        return answer;
    }
    bool inputBox(QWidget *, const QString &, const QString &, QString &, bool) override { return false; }
    QString openFileName(QWidget *, const FileRequest &) override { return {}; }
    QString saveFileName(QWidget *, const FileRequest &) override { return {}; }
    QString existingFolder(QWidget *, const QString &, const QString &) override { return {}; }
    bool chooseFont(QWidget *, QFont &) override { return false; }
};

}  // namespace themes_test

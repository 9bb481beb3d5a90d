#pragma once
// A main window in a folder of its own: the folder is the current directory
// (the program's base folder) while the fixture lives, dialogs and platform
// services are fakes, and the per-user key folder of the account store points
// into the folder too.
#include "MainForm.h"
#include "Sjis.h"
#include "support_fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct ShellFolder {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");

    ShellFolder()
    {
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        QDir::setCurrent(dir.path());
    }
    ~ShellFolder()
    {
        QDir::setCurrent(previous);
        if (previousConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    bool exists(const QString &name) const { return QFile::exists(path(name)); }

    // Writes a file as the program keeps it: Shift-JIS, CR LF.
    void write(const QString &name, const QString &text) const
    {
        QFile f(path(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(Sjis::encode(QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n"))));
    }
    QString read(const QString &name) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return Sjis::decode(f.readAll());
    }
    // The files of the folder (the key folder aside).
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    }
};

// The folder, the fakes and a created main window.
struct Shell {
    ShellFolder folder;
    FakeDialogs dialogs;
    FakePlatform platform;
    QStringList steps;
    std::unique_ptr<TMainForm> form;

    // Creates the main window and runs its creation steps (not shown yet).
    TMainForm &create()
    {
        form = std::make_unique<TMainForm>();
        form->OnTrace = [this](const QString &step) { steps << step; };
        form->FormCreate();
        return *form;
    }
    // Creates (when needed) and shows the main window.
    TMainForm &show()
    {
        if (!form)
            create();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("main window not exposed");
        return *form;
    }
};

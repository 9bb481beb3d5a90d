#include "StartUp.h"

#include "Dialogs.h"
#include "MainForm.h"
#include "SingleInstance.h"
#include "SplashForm.h"
#include "ZWIcons.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>

int RunZawameki(QApplication &app)
{
    // 1. The application and its title.
    QCoreApplication::setApplicationName(QStringLiteral("Zawameki"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zawameki"));
    QApplication::setWindowIcon(AppIcon());
    // The program ends when its main window closes, not with its last window.
    app.setQuitOnLastWindowClosed(false);

    // 2. The splash window, with one step per window created at start.
    QPointer<TSprashForm> splash = new TSprashForm;
    splash->ProgressBar->setMaximum(TMainForm::StartWindowCount);
    splash->show();
    QApplication::processEvents();

    // 3. One copy per user: a second start brings the first forward and ends
    // without creating (or saving) anything.
    TSingleInstance instance(QStringLiteral("Zawameki"));
    if (!instance.tryAcquire()) {
        instance.notifyRunning();
        delete splash;
        return 0;
    }
    auto mainForm = std::make_unique<TMainForm>();
    mainForm->FormCreate();
    // The update check at start has started the installer: end before the
    // main window opens, saving nothing.
    if (mainForm->UpdateEndsStart()) {
        delete splash;
        return 0;
    }
    instance.OnActivateRequest = [form = mainForm.get()] { form->BringForward(); };

    // 4. The windows that live until the end.
    mainForm->CreateStartWindows([&splash] {
        if (splash)
            splash->Step();
    });

    // 5. The splash fades out and goes; the main window appears.
    if (splash)
        splash->FadeOutAndRelease();
    QObject::connect(mainForm.get(), &TMainForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    mainForm->show();

    // 6. The message loop, until the main window closes.
    const int code = app.exec();
    instance.OnActivateRequest = nullptr;
    delete splash;
    mainForm.reset();
    return code;
}

// The main window's update side: "アップデート", the update window and the
// updater's events, the installer start and the close that follows it.
#include "MainForm.h"

#include "Dialogs.h"
#include "Platform.h"
#include "RKUpdate.h"
#include "UpdateForm.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace {
const QString kNoAddress = QStringLiteral("ＵＲＬが指定されていません");
}

void TMainForm::wireUpdate()
{
    Updater = new TRKUpdate(this);
    Updater->setObjectName(QStringLiteral("Updater"));
    Updater->OnNoUpdate = [this](TRKUpdate *) { UpdaterNoUpdate(); };
    Updater->OnConfirmDL = [this](TRKUpdate *, const QString &newVer, bool &doDL) { UpdaterConfirmDL(newVer, doDL); };
    Updater->OnAfterDL = [this](TRKUpdate *) { UpdaterAfterDL(); };
    Updater->OnProgress = [this](TRKUpdate *, qint64 fileSize, qint64 received) {
        UpdaterProgress(fileSize, received);
    };
    Updater->OnLog = [this](TRKUpdate *, const QString &text) { UpdaterLog(text); };
    connect(ActUpdate, &QAction::triggered, this, [this] { actCheckUpdateExecute(); });
}

TfrmUpdate *TMainForm::UpdateWindow() const
{
    return Updater ? qobject_cast<TfrmUpdate *>(Updater->Tag.data()) : nullptr;
}

void TMainForm::actCheckUpdateUpdate()
{
    ActUpdate->setEnabled(Updater && !UpdateWindow() && !Updater->Busy());
}

void TMainForm::StartUpdateCheck()
{
    // Without an update server there is nothing to look for at start; the
    // menu item says so when the user asks.
    if (!Option || Option->InfoURL.trimmed().isEmpty())
        return;
    actCheckUpdateExecute();
}

void TMainForm::actCheckUpdateExecute()
{
    if (!Updater || UpdateWindow() || Updater->Busy())
        return;
    auto *window = new TfrmUpdate(this);
    Updater->Tag = window;
    Updater->ProgressBar = window->PBar;
    // Closed from the desktop once its check has stopped: the check may run again.
    connect(window, &TfrmUpdate::closed, this, [this] { ForgetUpdateWindow(); });
    window->show();
    actCheckUpdateUpdate();

    Updater->CurrentVer = ProgramFileVersion();
    Updater->BaseDir = BaseFolder();
    Updater->AutoInstall = Option && Option->AutoInstall;
    Updater->InfoURL = Option ? Option->InfoURL.trimmed() : QString();
    Updater->PublicKey = Option ? Option->PublicKey : QString();
    if (Updater->InfoURL.isEmpty()) {
        UpdaterLog(kNoAddress);
        return;
    }

    QPointer<TMainForm> self(this);
    QPointer<TfrmUpdate> guard(window);
    window->setCheckRunning(true);
    Updater->CheckUpdate();
    if (!self)
        return;
    // A check that stopped at a failure leaves its window with the last line.
    if (guard)
        guard->setCheckRunning(false);
    actCheckUpdateUpdate();
}

void TMainForm::ForgetUpdateWindow()
{
    if (Updater) {
        Updater->Tag = nullptr;
        Updater->ProgressBar = nullptr;
    }
    actCheckUpdateUpdate();
}

void TMainForm::CloseUpdateWindow()
{
    TfrmUpdate *window = UpdateWindow();
    ForgetUpdateWindow();
    if (window) {
        window->setCheckRunning(false);
        window->close();
    }
}

void TMainForm::UpdaterLog(const QString &LogMsg)
{
    if (TfrmUpdate *window = UpdateWindow())
        window->lbLog->setText(LogMsg);
}

void TMainForm::UpdaterProgress(qint64 FileSize, qint64 Received)
{
    if (TfrmUpdate *window = UpdateWindow())
        window->lbStatus->setText(TfrmUpdate::StatusText(Received, FileSize));
}

// Boxes belong to the update window while it is there: it stays above the others.
QWidget *TMainForm::UpdateBoxParent()
{
    if (TfrmUpdate *window = UpdateWindow())
        return window;
    return this;
}

void TMainForm::UpdaterNoUpdate()
{
    if (isVisible()) {
        QPointer<TMainForm> self(this);
        Dialogs::instance().messageBox(UpdateBoxParent(), QStringLiteral("これは最新版です"), Dialogs::defaultTitle(),
                                       Dialogs::Information, Dialogs::Ok);
        if (!self)
            return;
    }
    CloseUpdateWindow();
}

QString TMainForm::UpdateQuestion(const QString &newVer)
{
    return QStringLiteral("最新版は ") + newVer + QStringLiteral(" です。アップデートしますか？") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("※アップデートの途中でザワメキの再起動が行われます。") + QStringLiteral("\r\n")
        + QStringLiteral("※ロビーにログイン中の場合はログアウトしますので注意してください");
}

void TMainForm::UpdaterConfirmDL(const QString &NewVer, bool &DoDL)
{
    QPointer<TMainForm> self(this);
    const Dialogs::Button answer = Dialogs::instance().messageBox(
        UpdateBoxParent(), UpdateQuestion(NewVer), Dialogs::defaultTitle(), Dialogs::Question, Dialogs::Yes | Dialogs::No);
    DoDL = answer == Dialogs::Yes;
    if (!self)
        return;
    if (!DoDL)
        CloseUpdateWindow();
}

void TMainForm::UpdaterAfterDL()
{
    QPointer<TMainForm> self(this);
    CloseUpdateWindow();
    if (isVisible()) {
        Dialogs::instance().messageBox(this, QStringLiteral("ダウンロード完了しました。アップデートを開始します"),
                                       Dialogs::defaultTitle(), Dialogs::Information, Dialogs::Ok);
        if (!self)
            return;
    }
    // Only a download whose digest and publisher's signature both held is ready.
    const std::optional<TRKInstallCommand> command = Updater->ReadyInstall();
    if (!command)
        return;
    if (!Platform::instance().startProgram(command->Program, command->Arguments)) {
        // The program stays: closing it would leave the user with no update and no program.
        Dialogs::instance().messageBox(this, UpdateStartFailedText(), Dialogs::defaultTitle(), Dialogs::Warning,
                                       Dialogs::Ok);
        return;
    }
    if (!self)
        return;
    if (!m_shown) {
        // The check at start: the program ends before its main window opens.
        m_updateEndsStart = true;
        return;
    }
    close();
}

QString TMainForm::UpdateStartFailedText()
{
    return QStringLiteral("アップデートを開始できませんでした");
}

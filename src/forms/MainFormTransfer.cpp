// The main window's part in file transfers: offering a file to a user, the
// offer windows of incoming offers, the transfer manager's events and the
// controls of the transfer page.
#include "MainForm.h"

#include "Dialogs.h"
#include "EventSound.h"
#include "FTReceiveForm.h"
#include "Platform.h"
#include "Sjis.h"
#include "TransferPage.h"
#include "ZWClient.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {
// Reads back the row that FTManAddTask attached to the job. A null job, or a job with no item,
// gives null.
TFTJobItem *rowOf(TFTThread *job)
{
    return job ? static_cast<TFTJobItem *>(job->ListItem) : nullptr;
}

// Byte counts are shown as plain decimal digits, with no grouping or unit.
QString bytesText(qint64 n)
{
    return QString::number(n);
}
}  // namespace

// ---------------------------------------------------------------------------
// Wiring

void TMainForm::wireTransfer()
{
    // The manager is a child of this form. Its object name lets findChild locate it.
    FTMan = new TZWFTManager(this);
    FTMan->setObjectName(QStringLiteral("FTMan"));
    FTMan->OnAddTask = [this](TFTThread *job, const TFTInfo &info, TFTMode task) { FTManAddTask(job, info, task); };
    FTMan->OnProgress = [this](TFTThread *job, qint64 total, int percent, const QString &pass,
                               const QString &remain, const QString &rate) {
        FTManProgress(job, total, percent, pass, remain, rate);
    };
    FTMan->OnTransBegin = [this](TFTThread *job, TFTMode mode) { FTManTransBegin(job, mode); };
    FTMan->OnTransEnd = [this](TFTThread *job, qint64 total, int percent) { FTManTransEnd(job, total, percent); };
    FTMan->OnListenError = [this](TZWFTManager *sender, const QString &message) {
        FTManListenError(sender, message);
    };

    ZWClient->OnFileSent = [this](TZWClient *sender, const TFTInfo &info) { ZWClientFileSent(sender, info); };

    // SetUpRoomForm finds this action by its object name "actSendFile" to share it with the room's
    // member menu.
    actSendFile = new QAction(QStringLiteral("ファイルを送信"), this);
    actSendFile->setObjectName(QStringLiteral("actSendFile"));
    actSendFile->setToolTip(QStringLiteral("ファイルを送ります"));
    actSendFile->setStatusTip(QStringLiteral("ファイルを送ります"));
    connect(actSendFile, &QAction::triggered, this, &TMainForm::actSendFileExecute);

    connect(FTPage->btnOpenFTDir, &QPushButton::clicked, this, &TMainForm::btnOpenFTDirClick);
    connect(FTPage->btnClearFTComplete, &QPushButton::clicked, this, &TMainForm::btnClearFTCompleteClick);
    connect(FTPage->btnClearFTInComplete, &QPushButton::clicked, this, &TMainForm::btnClearFTInCompleteClick);
    connect(FTPage->btnFTConfig, &QPushButton::clicked, this, &TMainForm::btnFTConfigClick);
    connect(FTPage->mnOpenFTFile, &QAction::triggered, this, &TMainForm::mnOpenFTFileClick);
    connect(FTPage->mnCancelFTJob, &QAction::triggered, this, &TMainForm::mnCancelFTJobClick);
    connect(FTPage->mnClearFTJob, &QAction::triggered, this, &TMainForm::mnClearFTJobClick);
}

void TMainForm::FormCreateTransfer()
{
    // Uses FTMan, so this must run after wireTransfer. Without Option the manager keeps its
    // defaults. An empty save folder falls back to BaseFolder().
    if (!Option)
        return;
    FTMan->ListenPort = Option->FTPort;
    FTMan->SaveDir = Option->SaveDir.isEmpty() ? BaseFolder() : Option->SaveDir;
}

void TMainForm::unwireTransfer()
{
    // Clears every callback the client, the manager and each current job hold into this form, so
    // none of them calls back afterwards.
    if (ZWClient)
        ZWClient->OnFileSent = nullptr;
    if (FTMan) {
        FTMan->OnAddTask = nullptr;
        FTMan->OnProgress = nullptr;
        FTMan->OnTransBegin = nullptr;
        FTMan->OnTransEnd = nullptr;
        FTMan->OnListenError = nullptr;
        for (TFTThread *job : FTMan->Jobs())
            job->OnUpdate = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Sending

void TMainForm::actSendFileExecute()
{
    // An empty target, from a missing provider or no selection, sends nothing.
    const QByteArray id = UserActionTargetID ? UserActionTargetID() : QByteArray();
    if (id.isEmpty())
        return;
    SendFileTo(id);
}

void TMainForm::SendFileTo(const QByteArray &id)
{
    // Nothing is sent for an empty ID, while logged out, or to the user's own ID.
    if (id.isEmpty() || !ZWClient->LoggedIn() || id == ZWClient->ID())
        return;

    Dialogs::FileRequest request;
    request.title = Sjis::decode(ZWClient->NickOf(id)) + QStringLiteral(" さんへ送るファイルを選択してください");
    request.filter = QStringLiteral("全てのファイル(*.*)|*.*");
    // The file dialog runs modally. The QPointer shows whether the form still exists afterwards,
    // and nothing is touched if it doesn't.
    QPointer<TMainForm> self(this);
    const QString path = Dialogs::instance().openFileName(this, request);
    if (!self || path.isEmpty())
        return;
    // The connection may have ended while the dialog was open.
    if (!ZWClient->LoggedIn())
        return;

    // A file that cannot be read is not offered: the offer could never be served.
    {
        QFile probe(path);
        // Directories and files that fail to open are reported and not offered. The probe closes
        // when the block ends.
        if (QFileInfo(path).isDir() || !probe.open(QIODevice::ReadOnly)) {
            Dialogs::instance().error(this, QStringLiteral("AddSendTask: Cannot open %1 (%2).")
                                                .arg(path, probe.errorString()));
            return;
        }
    }

    const QFileInfo file(path);
    TFTInfo offer;
    // The receiver ID is cut to 20 bytes and the encoded file name to 255, the same widths as the
    // offer record.
    offer.ReceiverID = Sjis::cut(id, 20);
    // The port the manager listens on, or will listen on once this job starts it.
    offer.Port = FTMan->IsListening() ? FTMan->ListeningPort() : FTMan->ListenPort;
    offer.FileName = Sjis::cut(Sjis::encode(file.fileName()), 255);
    offer.FileSize = file.size();

    // The client returns the offer as sent. The job's copy then carries the full local path, cut
    // to 255 bytes, instead of the bare name the peer was given.
    TFTInfo sent = ZWClient->NotifyFileSent(offer);
    sent.FileName = Sjis::cut(Sjis::encode(path), 255);
    // The offer is already announced at this point. If the manager rejects the task with
    // EZWFTException, the message is shown only while the form still exists.
    try {
        FTMan->AddSendTask(sent, path);
    } catch (const EZWFTException &e) {
        if (self)
            Dialogs::instance().error(this, e.message());
    }
}

// ---------------------------------------------------------------------------
// Incoming offers

void TMainForm::ZWClientFileSent(TZWClient *, const TFTInfo &AFTInfo)
{
    // Offers are dropped silently while rejecting is switched on or the sender is blacklisted.
    // Otherwise a sound plays and a non-modal offer window opens for the sender's nick.
    if (ActRejectFile->isChecked())
        return;
    if (BlackList.isListed(AFTInfo.SenderID))
        return;
    if (Option)
        PlayEventSound(Option->EventSound, seFTReceive);
    auto *form = new TFTReceiveForm(AFTInfo, FTMan, Sjis::decode(ZWClient->NickOf(AFTInfo.SenderID)), this);
    form->show();
}

// ---------------------------------------------------------------------------
// Manager events

void TMainForm::FTManAddTask(TFTThread *Sender, const TFTInfo &AFTInfo, TFTMode Task)
{
    QString caption, id, localFile;
    // For sends, the caption is the source file's name and the ID is the receiver's. For receives,
    // the ID is the sender's and the local file is the reduced name inside SaveDir. For example,
    // caption a.txt with SaveDir /data gives /data/a.txt.
    if (Task == ftSend) {
        localFile = Sender->SendPath();
        caption = QFileInfo(localFile).fileName();
        id = Sjis::decode(AFTInfo.ReceiverID);
    } else {
        // The name as the engine uses it: its final component, always inside the save folder.
        caption = FTReducedFileName(Sjis::decode(AFTInfo.FileName));
        id = Sjis::decode(AFTInfo.SenderID);
        localFile = QDir(FTMan->SaveDir).filePath(caption);
    }
    // The row starts in its waiting state with "0 / size" as the amount.
    TFTJobItem *row = FTPage->AddRow(caption, Task == ftSend ? TTransferPage::SendWaiting()
                                                             : TTransferPage::ReceiveWaiting(),
                                     id, QStringLiteral("0 / ") + bytesText(AFTInfo.FileSize), localFile);
    // Attaching stores the row on the job, which is what rowOf reads for later events.
    row->Attach(Sender);
}

void TMainForm::FTManTransBegin(TFTThread *Sender, TFTMode Mode)
{
    if (TFTJobItem *row = rowOf(Sender))
        row->SetField(TFTJobItem::fTask, Mode == ftReceive ? TTransferPage::Receiving() : TTransferPage::Sending());
    // The transfer tab is brought forward only when the ShowFTTab option is set.
    if (Option && Option->ShowFTTab)
        PageControl->setCurrentWidget(FTPage);
}

void TMainForm::FTManProgress(TFTThread *Sender, qint64 Total, int Percent, const QString &PassTime,
                              const QString &RemainTime, const QString &Rate)
{
    TFTJobItem *row = rowOf(Sender);
    if (!row)
        return;
    // Jobs without a row are skipped. The amount shows bytes done against the job's file size, for
    // example "512 / 2048" followed by the unit.
    row->SetField(TFTJobItem::fAmount,
                  bytesText(Total) + QStringLiteral(" / ") + bytesText(Sender->Info().FileSize) + QStringLiteral(" ﾊﾞｲﾄ"));
    row->SetField(TFTJobItem::fPercent, QString::number(Percent));
    row->SetField(TFTJobItem::fPassTime, PassTime);
    row->SetField(TFTJobItem::fRemainTime, RemainTime);
    row->SetField(TFTJobItem::fRate, Rate);
}

void TMainForm::FTManTransEnd(TFTThread *Sender, qint64 Total, int)
{
    TFTJobItem *row = rowOf(Sender);
    if (!row)
        return;
    const qint64 size = Sender->Info().FileSize;
    // A completed job shows its done text, the full size and 100. An unfinished one shows
    // cancelled or disconnected, the bytes reached, and the job's own Percent rather than the
    // event's.
    if (Sender->Completed) {
        row->SetField(TFTJobItem::fTask,
                      Sender->Mode() == ftSend ? TTransferPage::SendDone() : TTransferPage::ReceiveDone());
        row->SetField(TFTJobItem::fAmount, bytesText(size) + QStringLiteral(" ﾊﾞｲﾄ完了"));
        row->SetField(TFTJobItem::fPercent, QStringLiteral("100"));
        // The received file may have been given a numbered name ("a(1).txt"):
        // "開く" opens the file that was actually received.
        if (Sender->Mode() == ftReceive && !Sender->LocalPath.isEmpty())
            row->SetField(TFTJobItem::fLocalFile, Sender->LocalPath);
    } else {
        row->SetField(TFTJobItem::fTask,
                      Sender->Cancelled ? TTransferPage::CancelledText() : TTransferPage::Disconnected());
        row->SetField(TFTJobItem::fAmount,
                      bytesText(Total) + QStringLiteral(" / ") + bytesText(size) + QStringLiteral(" ﾊﾞｲﾄ"));
        row->SetField(TFTJobItem::fPercent, QString::number(Sender->Percent));
    }
    // The row is detached from its job once its final state is written. The finish sound then
    // plays if Option exists.
    row->ClearJob();
    FTPage->LvFTJob->viewport()->update();
    if (Option)
        PlayEventSound(Option->EventSound, seFTFinish);
}

void TMainForm::FTManListenError(TZWFTManager *, const QString &Message)
{
    Dialogs::instance().messageBox(this, Message, Dialogs::defaultTitle(), Dialogs::Critical, Dialogs::Ok);
}

// ---------------------------------------------------------------------------
// Transfer page controls

void TMainForm::mnOpenFTFileClick()
{
    // Opens the row's local file, which for a completed receive is the path the job actually
    // wrote.
    if (TFTJobItem *row = FTPage->SelectedRow())
        Platform::instance().openFile(row->Field(TFTJobItem::fLocalFile));
}

void TMainForm::mnCancelFTJobClick()
{
    TFTJobItem *row = FTPage->SelectedRow();
    // Only a row with an active job is cancelled, and it is detached from that job right after.
    if (!row || !row->Active())
        return;
    FTMan->CancelTask(row->Job());
    row->ClearJob();
}

void TMainForm::mnClearFTJobClick()
{
    TFTJobItem *row = FTPage->SelectedRow();
    if (!row)
        return;
    // An active job is cancelled and detached before its row is deleted.
    if (row->Active()) {
        FTMan->CancelTask(row->Job());
        row->ClearJob();
    }
    FTPage->DeleteRow(row);
}

void TMainForm::btnClearFTCompleteClick()
{
    // Rows are cleared by their task text: finished sends and receives here, disconnected or
    // cancelled rows in the next handler.
    FTPage->ClearRows({TTransferPage::SendDone(), TTransferPage::ReceiveDone()});
}

void TMainForm::btnClearFTInCompleteClick()
{
    FTPage->ClearRows({TTransferPage::Disconnected(), TTransferPage::CancelledText()});
}

void TMainForm::btnOpenFTDirClick()
{
    // Uses the same fallback to BaseFolder() as FormCreateTransfer.
    QString folder = Option ? Option->SaveDir : QString();
    if (folder.isEmpty())
        folder = BaseFolder();
    Platform::instance().openFolder(folder);
}

void TMainForm::btnFTConfigClick()
{
    // The options dialog opens on "ファイル転送"; the page it remembers for
    // "オプション(&O)" stays what it was, even when this opening is confirmed.
    const int previous = Option ? Option->LastOptionPage : 0;
    // The options dialog runs modally. LastOptionPage is restored only if the form and Option
    // still exist afterwards; without Option the saved value is 0 and is never written back.
    QPointer<TMainForm> self(this);
    ShowOptionForm(OptionPageFileTransfer);
    if (self && Option)
        Option->LastOptionPage = previous;
}

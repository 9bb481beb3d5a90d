/*
 * Implements the window that offers an incoming file: its decoded name, formatted size, and
 * buttons to receive, resume or decline. The window is non-modal, stays on top and deletes itself
 * when closed. Both accept paths go through startReceive, which hands m_offer to the transfer
 * manager's AddReceiveTask. Resume first checks the chosen local file against the offered size and
 * sets ResumePos from it. On any failure the window stays open.
 */
#include "FTReceiveForm.h"

#include "Dialogs.h"
#include "Sjis.h"
#include "ZWFileTransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// "0.0" with the halves rounded up, computed in whole numbers so that large
// sizes keep their digits.
QString tenthsText(qint64 size, qint64 unit)
{
    // Example: size 1536 with unit 1024 gives whole 1 and rest 512, so tenths = 10 + (5120 + 512)
    // / 1024 = 15, which shows as "1.5". With 1048575 the result is 10240 tenths, "1024.0", so the
    // KB range can show up to 1024.0.
    const qint64 whole = size / unit;
    const qint64 rest = size % unit;
    const qint64 tenths = whole * 10 + (rest * 10 + unit / 2) / unit;
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

// The field is read-only and drawn in cyan text on a dark grey base.
QLineEdit *makeField(QWidget *parent, const char *name)
{
    auto *ed = new QLineEdit(parent);
    ed->setObjectName(QLatin1String(name));
    ed->setReadOnly(true);
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Base, QColor(58, 58, 58));
    pal.setColor(QPalette::Text, QColor(0, 255, 255));
    ed->setPalette(pal);
    return ed;
}
}  // namespace

// Below 1024 the count is shown in bytes. From 1048576 upward it is shown in MB, and everything
// between in KB.
QString FormatSize(qint64 size)
{
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" Bytes");
    if (size >= 1048576)
        return tenthsText(size, 1048576) + QStringLiteral(" MB");
    return tenthsText(size, 1024) + QStringLiteral(" KB");
}

QString TFTReceiveForm::ResumeSizeWarning()
{
    return QStringLiteral("ファイルのサイズが不適切です。選び直してください\r\n\r\n"
                          "【解説】レジュームしようとするファイルが受け取るファイルのサイズより大きい");
}

QString TFTReceiveForm::PromptText(const QString &senderNick)
{
    return senderNick + QStringLiteral(" さんからファイルが送られてきました。受信しますか");
}

TFTReceiveForm::TFTReceiveForm(const TFTInfo &offer, TZWFTManager *manager, const QString &senderNick,
                               QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_offer(offer)
    , m_manager(manager)
{
    // Each offer starts as a fresh receive, whatever resume position arrived with it.
    m_offer.ResumePos = 0;
    setObjectName(QStringLiteral("FTReceiveForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(QStringLiteral("ファイル受信"));

    Prompt = new QLabel(PromptText(senderNick), this);
    Prompt->setObjectName(QStringLiteral("Prompt"));
    Prompt->setWordWrap(true);

    edFilename = makeField(this, "edFilename");
    edFilename->setText(Sjis::decode(m_offer.FileName));
    // Keeps the start of a long file name visible.
    edFilename->setCursorPosition(0);
    edSize = makeField(this, "edSize");
    edSize->setText(FormatSize(m_offer.FileSize));

    auto *lbFilename = new QLabel(QStringLiteral("ファイル名"), this);
    lbFilename->setBuddy(edFilename);
    auto *lbSize = new QLabel(QStringLiteral("サイズ"), this);
    lbSize->setBuddy(edSize);

    btnReceive = new QPushButton(QStringLiteral("受信"), this);
    btnReceive->setObjectName(QStringLiteral("btnReceive"));
    btnReceive->setDefault(true);
    btnResume = new QPushButton(QStringLiteral("レジューム受信"), this);
    btnResume->setObjectName(QStringLiteral("btnResume"));
    btnCancel = new QPushButton(QStringLiteral("受信しない"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *fields = new QGridLayout;
    fields->addWidget(lbFilename, 0, 0, 1, 2);
    fields->addWidget(edFilename, 1, 0, 1, 2);
    fields->addWidget(lbSize, 2, 0);
    fields->addWidget(edSize, 2, 1);
    fields->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnReceive);
    buttons->addWidget(btnResume);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Prompt);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    btnReceive->setFocus();
    setMinimumWidth(380);
    resize(400, sizeHint().height());

    connect(btnReceive, &QPushButton::clicked, this, &TFTReceiveForm::btnReceiveClick);
    connect(btnResume, &QPushButton::clicked, this, &TFTReceiveForm::btnResumeClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFTReceiveForm::btnCancelClick);
}

bool TFTReceiveForm::startReceive(const QString &resumeFile)
{
    // The window deletes itself when closed. QPointer notices if it is destroyed during the calls
    // below, and the method then returns false without touching it.
    QPointer<TFTReceiveForm> self(this);
    if (!m_manager) {
        Dialogs::instance().error(this, QStringLiteral("AddReceiveTask: No transfer manager."));
        return false;
    }
    // A save folder that is not there yet is made, as a user would expect.
    if (!m_manager->SaveDir.isEmpty() && !QFileInfo::exists(m_manager->SaveDir))
        QDir().mkpath(m_manager->SaveDir);
    try {
        m_manager->AddReceiveTask(m_offer, resumeFile);
    } catch (const EZWFTException &e) {
        // The window stays: the user may try again or decline.
        Dialogs::instance().error(self, e.message());
        return false;
    }
    return self != nullptr;
}

void TFTReceiveForm::btnReceiveClick()
{
    m_offer.ResumePos = 0;
    if (startReceive(QString()))
        close();
}

// Allows a regular file no larger than the offer, and an equal size passes. For example, with a
// 1000-byte offer a 1200-byte file is refused with a warning.
bool TFTReceiveForm::ResumeFileDlgCanClose(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() <= m_offer.FileSize)
        return true;
    Dialogs::instance().messageBox(this, ResumeSizeWarning(), Dialogs::defaultTitle(), Dialogs::Warning,
                                   Dialogs::Ok);
    return false;
}

void TFTReceiveForm::btnResumeClick()
{
    Dialogs::FileRequest request;
    request.title = QStringLiteral("レジュームするファイルを選んでください");
    request.filter = QStringLiteral("全てのファイル(*.*)|*.*");
    request.fileName = QStringLiteral("*.*");
    if (m_manager)
        request.folder = m_manager->SaveDir;
    QPointer<TFTReceiveForm> self(this);
    // This check runs while the file dialog is open. If the form is already gone, the dialog is
    // allowed to close.
    request.accept = [self](const QString &path) { return !self || self->ResumeFileDlgCanClose(path); };
    const QString path = Dialogs::instance().openFileName(this, request);
    if (!self || path.isEmpty())
        return;
    // The dialog's check ran while it was open; the file may have changed since.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > m_offer.FileSize) {
        Dialogs::instance().messageBox(this, ResumeSizeWarning(), Dialogs::defaultTitle(), Dialogs::Warning,
                                       Dialogs::Ok);
        return;
    }
    m_resumeFile = path;
    TFTInfo previous = m_offer;
    // For example, a 500-byte local file gives ResumePos 501.
    m_offer.ResumePos = info.size() + 1;
    if (startReceive(path)) {
        close();
    } else if (self) {
        m_offer = previous;
    }
}

void TFTReceiveForm::btnCancelClick()
{
    // Closing deletes the window and sends nothing to the manager.
    close();
}

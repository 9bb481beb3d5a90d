#pragma once
// The offer window "ファイル受信": one per incoming file offer, on top of other
// windows and not modal, destroyed when closed. The user receives the file,
// resumes a partial copy of it, or declines (the sender is told nothing).
#include "ZWCommon.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TZWFTManager;

// The size text of the offer window: "1023 Bytes", "1.5 KB", "2.0 MB".
QString FormatSize(qint64 size);

class TFTReceiveForm : public QWidget {
    Q_OBJECT
public:
    // The warning shown when a resume file is larger than the offered file.
    static QString ResumeSizeWarning();
    static QString PromptText(const QString &senderNick);

    // `offer` is kept as a copy with its resume position set to 0.
    TFTReceiveForm(const TFTInfo &offer, TZWFTManager *manager, const QString &senderNick,
                   QWidget *parent = nullptr);

    const TFTInfo &Offer() const { return m_offer; }
    // The resume file chosen with "レジューム受信" (empty until then).
    QString ResumeFile() const { return m_resumeFile; }

    QLabel *Prompt;
    QLineEdit *edFilename;
    QLineEdit *edSize;
    QPushButton *btnReceive;
    QPushButton *btnResume;
    QPushButton *btnCancel;

    // "受信": a fresh receive; the window closes. An error keeps it open.
    void btnReceiveClick();
    // "レジューム受信": choose the partial file, check its size, resume from its end.
    void btnResumeClick();
    // "受信しない": the window closes; nothing is sent.
    void btnCancelClick();
    // The check of the resume file dialog: false (after the warning) when the
    // file is larger than the offered file.
    bool ResumeFileDlgCanClose(const QString &path);

private:
    // Hands the offer to the manager; false (after the error box) when it refused.
    bool startReceive(const QString &resumeFile);

    TFTInfo m_offer;
    QPointer<TZWFTManager> m_manager;
    QString m_resumeFile;
};

#pragma once
// The options dialog "オプション": every setting that is not one of the main
// window's six option toggles, on seven pages. Created for each opening,
// filled from the settings when created; OK applies what can take effect at
// once, then saves everything; Cancel leaves the settings as they were
// (what the account and theme buttons did to their files stays done).
#include "Accounts.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAccountForm;
class TMainForm;
class TRKRichEdit;

class TOptionForm : public QDialog {
    Q_OBJECT
public:
    // Page indexes; the settings keep the one last confirmed.
    enum Page {
        pgGeneral = 0,     // "一般"
        pgGeneral2,        // "一般(2)"
        pgChat,            // "チャット"
        pgServer,          // "サーバ" (shown only while "サーバ" is chosen)
        pgFileTransfer,    // "ファイル転送"
        pgTheme,           // "テーマ"
        pgSound,           // "サウンド"
        PageCount
    };
    static constexpr int DesignedWidth = 423;
    static constexpr int DesignedHeight = 392;

    // Fills every control from the main window's settings, accounts, themes
    // and sounds.
    explicit TOptionForm(TMainForm *mainForm, QWidget *parent = nullptr);
    ~TOptionForm() override;

    TMainForm *MainForm = nullptr;
    QTabWidget *PageControl = nullptr;

    // "一般"
    QRadioButton *rbClientMode = nullptr;
    QRadioButton *rbServerMode = nullptr;
    QListWidget *lbAccounts = nullptr;
    QPushButton *btnNewAccount = nullptr;
    QPushButton *btnEditAccount = nullptr;
    QPushButton *btnDeleteAccount = nullptr;
    QPushButton *btnCopyAccount = nullptr;
    // "一般(2)"
    QCheckBox *chkEnterSend = nullptr;
    QGroupBox *gbIdleCheck = nullptr;         // its own check box: IdleCheck
    QSpinBox *seIdleTime = nullptr;
    QGroupBox *gbUpdateCheck = nullptr;       // its own check box: AutoUpdate/Check
    QSpinBox *seUpdateInterval = nullptr;
    QCheckBox *chkAutoInstall = nullptr;
    // "チャット"
    QGroupBox *gbWordReaction = nullptr;      // its own check box: WordReactionEnabled
    QLineEdit *edWRWords = nullptr;
    QComboBox *cmbWRWay = nullptr;
    QPushButton *btnWRSelectSound = nullptr;  // "音を選ぶ", shown for way 0 only
    QPushButton *btnWRTest = nullptr;         // "テスト", shown for way 0 only
    QCheckBox *chkWROnActive = nullptr;
    QCheckBox *chkIncludeTime = nullptr;
    TRKRichEdit *REditSample = nullptr;
    QComboBox *cmbFont = nullptr;
    QSpinBox *seFontSize = nullptr;
    QPushButton *btnDefaultFont = nullptr;    // "初期"
    // "サーバ"
    QSpinBox *seListenPort = nullptr;
    QSpinBox *seMaxClients = nullptr;
    QCheckBox *chkAutoStartServer = nullptr;
    TRKRichEdit *REditLoginMsg = nullptr;
    QCheckBox *chkAnonymous = nullptr;        // disabled, checked
    QLabel *lbUserFile = nullptr;             // disabled
    QLineEdit *edUserFile = nullptr;          // disabled
    // "ファイル転送"
    QSpinBox *seFTPort = nullptr;
    QCheckBox *chkPort0 = nullptr;            // disabled
    QLineEdit *edSaveDir = nullptr;
    QToolButton *btnBrowseSaveDir = nullptr;
    QCheckBox *chkShowFTTab = nullptr;
    // "テーマ"
    QListWidget *lbThemes = nullptr;
    QPushButton *btnDeleteTheme = nullptr;
    QPushButton *btnThemeDetail = nullptr;    // "詳細設定"
    // "サウンド"
    QTreeWidget *lvSounds = nullptr;          // nine rows: check box, "イベント", "サウンド"
    QPushButton *btnCheckAll = nullptr;
    QPushButton *btnUncheckAll = nullptr;
    QPushButton *btnStopSound = nullptr;      // "再生を止める"

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The reaction sound being edited (starts from WRSound).
    QString WRSoundPath;
    // Set when the apply step reached its end.
    bool Confirmed = false;

    // Shows that page; the hidden "サーバ" page (or an index out of range)
    // shows "一般".
    void ShowPage(int index);

    // How the account edit dialog is run: exec() by default (tests fill and
    // confirm it instead). Returns the dialog's result.
    std::function<int(TAccountForm &form)> ExecAccountForm;

    // ---- behaviours
    void SetServerModeChosen(bool server);   // radio buttons and the "サーバ" page
    void cmbWRWayChange();
    void btnWRSelectSoundClick();
    void btnWRTestClick();
    // Clears the chat sample and writes its four lines in the chosen font,
    // with the sample times when "発言に日時を表示" is checked.
    void RefreshSample();
    void btnDefaultFontClick();
    // The chosen chat font name (kept as written in the settings even when
    // this screen has no such font).
    QString ChosenFontName() const;
    void SetChosenFont(const QString &name);
    void btnBrowseSaveDirClick();
    void lvSoundsDblClick();
    void lvSoundsRightRelease();
    void btnCheckAllClick();
    void btnUncheckAllClick();
    void btnStopSoundClick();

    // ---- accounts
    void btnNewAccountClick();
    void btnEditAccountClick();     // also a double click and the Delete key on the list
    void btnDeleteAccountClick();
    void btnCopyAccountClick();
    QStringList AccountNames() const;

    // ---- themes
    void btnDeleteThemeClick();
    void btnThemeDetailClick();     // also a double click on the list
    void ListThemes();

    // ---- sounds
    QTreeWidgetItem *SoundRow(int index) const;
    static QStringList SoundEventLabels();

    // ---- confirmation
    // OK: the apply step, then in every case the page index and the save
    // step; closes only when the apply step reached its end.
    void btnOKClick();
    // True when it reached its end.
    bool ApplyOptions();
    void SaveOptions();

    // Texts of the questions and messages.
    static QString ServerRunningQuestion();
    static QString MissingFolderQuestion(const QString &folder);
    static QString CreateFolderFailedText();
    static QString SaveFolderSetText(const QString &folder);
    static QString DeleteAccountQuestion(const QString &name);
    static QString DeleteThemeQuestion();
    // The four sample lines (text and whether it is the user's own), and
    // their sample times.
    static QStringList SampleLines(bool includeTime);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildGeneralPage();
    QWidget *buildGeneral2Page();
    QWidget *buildChatPage();
    QWidget *buildServerPage();
    QWidget *buildFileTransferPage();
    QWidget *buildThemePage();
    QWidget *buildSoundPage();
    void fillControls();
    void fillFontList(const QString &current);
    void copySoundRows();
    int execAccountForm(TAccountForm &form);

    std::unique_ptr<TAccountManager> m_accounts;
    bool m_filling = false;
};

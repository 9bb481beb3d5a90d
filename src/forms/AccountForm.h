#pragma once
// The account edit dialog "アカウント編集": the name of an account and the
// server, port, user ID, password and nickname it logs in with. Opened by the
// options dialog's "新規" and "編集".
#include "Accounts.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TAccountForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 384;
    static constexpr int DesignedHeight = 285;

    explicit TAccountForm(QWidget *parent = nullptr);

    QLineEdit *edAccountName;
    QLineEdit *edServerIP;
    QSpinBox *sePort;
    QLineEdit *edUserID;
    QLineEdit *edPassword;
    QLineEdit *edNickname;
    QPushButton *btnGetID;      // "ID取得", always disabled
    QPushButton *btnDeleteID;   // "ID削除", always disabled
    QCheckBox *chkAnonymous;    // "匿名サーバ", always disabled
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // Fills the controls for editing an existing account.
    void SetAccount(const QString &name, const TAccountData &data);
    // The account name as entered, without blanks around it.
    QString AccountName() const;
    // The record as entered, user ID, password and nickname without blanks
    // around them; an empty nickname becomes the user ID followed by
    // "(Nonick)". The store replaces "<>" when it writes.
    TAccountData AccountData() const;

    // Names OK must not take (the other accounts; matched without regard to
    // case, as the file's section names are). Empty: any name.
    QStringList TakenNames;

    // OK: an empty account name, or one that another account already has, is
    // refused with a warning and the dialog stays open.
    void btnOKClick();

    static QString EmptyNameText();
    static QString TakenNameText();
};

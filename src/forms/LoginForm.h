#pragma once
// The login wait window: "ログインしています...お待ちください" with "キャンセル",
// shown modally while a login attempt runs. It is closed by the login
// reactions; "キャンセル" ends the attempt, its title-bar close only hides it.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 267;
    static constexpr int ClientHeight = 97;

    explicit TLoginForm(QWidget *parent = nullptr);

    QLabel *lbWait;
    QPushButton *btnCancel;

    // Run by "キャンセル" before the window closes (the main window ends the attempt).
    std::function<void()> OnCancel;

    // Shows the window modally, centred on the desktop; returns when it closes.
    void ShowModal();
    // Closes the window when it is up (also ends ShowModal).
    void CloseWindow();

    void btnCancelClick();
};

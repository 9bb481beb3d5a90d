/*
 * Implements the modal wait dialog shown during a login. ShowModal centres it and blocks in exec,
 * and CloseWindow ends that wait from outside. "キャンセル" runs the OnCancel callback before closing.
 */
#include "LoginForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TLoginForm::TLoginForm(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("ログイン..."));
    setFixedSize(ClientWidth, ClientHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    lbWait = new QLabel(QStringLiteral("ログインしています...お待ちください"), this);
    lbWait->setObjectName(QStringLiteral("lbWait"));
    lbWait->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbWait, 1);
    auto *row = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without auto-default, Enter does not press "キャンセル" and so does not end the login attempt.
    btnCancel->setAutoDefault(false);
    row->addStretch(1);
    row->addWidget(btnCancel);
    row->addStretch(1);
    layout->addLayout(row);
    connect(btnCancel, &QPushButton::clicked, this, &TLoginForm::btnCancelClick);
}

void TLoginForm::ShowModal()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        // The dialog is centred on the primary screen's available area, and without a primary
        // screen it stays where it is.
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
    exec();
}

void TLoginForm::CloseWindow()
{
    // done ends a running exec; the visibility check makes a repeat close or a close before
    // showing do nothing.
    if (isVisible())
        done(QDialog::Rejected);
}

void TLoginForm::btnCancelClick()
{
    // The callback runs before the window closes, and only when one is set.
    if (OnCancel)
        OnCancel();
    CloseWindow();
}

/*
 * A stay-on-top window holding one read-only rich view with links. SetMessage clears the view and
 * writes the message into it one line at a time, in the palette's text colour.
 */
#include "LoginMsgForm.h"

#include "RKRichEdit.h"

#include <QVBoxLayout>

TLoginMsgForm::TLoginMsgForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("LoginMsgForm"));
    setWindowTitle(QStringLiteral("サーバメッセージ"));
    resize(DesignedWidth, DesignedHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    View = new TRKRichEdit(this);
    View->setObjectName(QStringLiteral("View"));
    View->setReadOnly(true);
    View->setURLLink(true);
    View->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(View);
}

void TLoginMsgForm::SetMessage(const QString &message)
{
    View->clear();
    const QColor text = View->palette().color(QPalette::Text);
    // The const message is copied before replace. CR LF becomes LF first so that split leaves no
    // stray CR, and a trailing newline adds one empty last line.
    for (const QString &line : QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n')))
        View->appendLine(line, text);
}

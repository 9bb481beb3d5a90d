#pragma once
// The server-message window: the server's whole greeting in a read-only chat
// view with clickable links; shown (not modally) when the greeting line of
// the lobby page is pressed while logged in.
#include <QWidget>

class TRKRichEdit;

class TLoginMsgForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 335;
    static constexpr int DesignedHeight = 269;

    explicit TLoginMsgForm(QWidget *parent = nullptr);

    TRKRichEdit *View;

    // Replaces the view's text with the message (lines split at CR LF).
    void SetMessage(const QString &message);
};

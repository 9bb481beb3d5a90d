/*
 * Builds and runs the window of one private conversation: a read-only history above, a plain-text
 * input held to 2000 wire bytes below, and the send and close buttons. Lines reach the history
 * through AppendLines, which colours quotes grey and links blue. A send first echoes the typed
 * text there, then hands its wire form, passed through Sjis::encode, to the client. The EnterSend
 * option is read again on every show, and the input's key filter uses it to choose whether Enter
 * sends or breaks the line. After Orphan, sending stops and the next close or done frees the
 * window.
 */
#include "PrvMsgForm.h"

#include "Option.h"
#include "RKRichEdit.h"
#include "Sjis.h"
#include "TextLimit.h"
#include "ZWClient.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QVBoxLayout>

namespace {
// Gives a widget the same text as tooltip and status tip, with the tooltip kept up for 7000 ms.
void setHint(QWidget *w, const QString &hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
    w->setToolTipDuration(7000);
}

const QColor kViewBack(255, 255, 185);
const QColor kQuoteColor(128, 128, 128);
const QColor kLinkColor(0, 0, 255);
}  // namespace

// Stays above other windows, keeps only the title and close button, and is modeless, so other
// windows stay usable while it is open.
TPrvMsgForm::TPrvMsgForm(TZWClient *client, const QByteArray &peerID, const TOption *option, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , Client(client)
    , PeerID(peerID)
    , m_option(option)
{
    setObjectName(QStringLiteral("PrvMsgForm"));
    resize(DesignedWidth, DesignedHeight);
    setMaximumSize(MaxWidth, MaxHeight);
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    // The history.
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    View = new TRKRichEdit(panel);
    View->setObjectName(QStringLiteral("View"));
    View->setReadOnly(true);
    View->setURLLink(true);
    View->setFrameStyle(QFrame::NoFrame);
    View->setLineWrapMode(QTextEdit::WidgetWidth);
    View->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    View->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The faces are tried in order, so a system without the first one falls back to the next.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(13);
    View->setFont(font);
    QPalette pal = View->palette();
    pal.setColor(QPalette::Base, kViewBack);
    pal.setColor(QPalette::Text, Qt::black);
    View->setPalette(pal);
    View->viewport()->setAutoFillBackground(true);
    // The document margin is zeroed and the root frame gets its own margins instead: 10 px on the
    // left, 4 px at the top and right.
    QTextFrameFormat rootFormat = View->document()->rootFrame()->frameFormat();
    View->document()->setDocumentMargin(0);
    rootFormat.setLeftMargin(10);
    rootFormat.setTopMargin(4);
    rootFormat.setRightMargin(4);
    View->document()->rootFrame()->setFrameFormat(rootFormat);
    panelLayout->addWidget(View);
    layout->addWidget(panel, 1);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    actCopy = PopupMenu->addAction(QStringLiteral("コピー"));
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(actCopy, &QAction::triggered, View, &QTextEdit::copy);
    // Each time the menu opens, Copy is enabled only while the history has a selection.
    connect(PopupMenu, &QMenu::aboutToShow, this, &TPrvMsgForm::PopupMenuPopup);
    View->setPopupMenu(PopupMenu);

    // The input.
    lbMsg = new QLabel(QStringLiteral("送るメッセージ(2000バイトまで)"), this);
    layout->addWidget(lbMsg);
    edMsg = new QPlainTextEdit(this);
    edMsg->setObjectName(QStringLiteral("edMsg"));
    edMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edMsg->setFixedHeight(88);
    edMsg->setTabChangesFocus(true);
    // eventFilter sees every key of the input before the editor does; that is where Enter is
    // decided.
    edMsg->installEventFilter(this);
    // The check given to LimitText accepts a text only while its wire length is at most
    // MaxMessageBytes (2000 bytes).
    LimitText(edMsg, [](const QString &text) { return TPrvMsgManager::WireLength(text) <= MaxMessageBytes; });
    layout->addWidget(edMsg);

    auto *buttons = new QHBoxLayout;
    chkCloseDialog = new QCheckBox(QStringLiteral("送信後、この画面を閉じる"), this);
    chkCloseDialog->setObjectName(QStringLiteral("chkCloseDialog"));
    chkCloseDialog->setChecked(true);
    btnSend = new QPushButton(QStringLiteral("送信(&S)"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    // btnSend is the default button, and neither button becomes default just by taking focus.
    btnSend->setDefault(true);
    btnSend->setAutoDefault(false);
    setHint(btnSend, QStringLiteral("メッセージを送信する"));
    btnClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    setHint(btnClose, QStringLiteral("このウィンドウを閉じる"));
    buttons->addWidget(chkCloseDialog);
    buttons->addStretch(1);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnSend, &QPushButton::clicked, this, &TPrvMsgForm::btnSendClick);
    connect(btnClose, &QPushButton::clicked, this, &TPrvMsgForm::btnCloseClick);
}

void TPrvMsgForm::AppendLines(const QStringList &lines)
{
    for (const QString &line : lines) {
        // A line starting with '>' is drawn grey as a quote; any other line is black.
        View->appendLine(line, line.startsWith(QLatin1Char('>')) ? kQuoteColor : QColor(Qt::black));
        const QTextBlock block = View->document()->lastBlock();
        QTextCursor cursor(block);
        QTextBlockFormat spacing;
        // Every appended block gets 110% proportional line height.
        spacing.setLineHeight(110, QTextBlockFormat::ProportionalHeight);
        cursor.mergeBlockFormat(spacing);
        // findLinks gives offsets inside the block text, so block.position() is added: a link at 6
        // with length 8 in a block starting at 120 is coloured from 126 to 134.
        for (const TRKRichEdit::Link &link : TRKRichEdit::findLinks(block.text())) {
            QTextCharFormat blue;
            blue.setForeground(kLinkColor);
            cursor.setPosition(block.position() + link.start);
            cursor.setPosition(block.position() + link.start + link.length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(blue);
        }
    }
}

QStringList TPrvMsgForm::HistoryLines() const
{
    return View->lines();
}

void TPrvMsgForm::ShowConversation()
{
    // Scrolled to the bottom before showing, so the newest line is in view.
    View->verticalScrollBar()->setValue(View->verticalScrollBar()->maximum());
    show();
    raise();
}

bool TPrvMsgForm::IsShowing() const
{
    return isVisible();
}

void TPrvMsgForm::Orphan()
{
    // Only sending stops; the history stays readable until the window closes and frees itself.
    Orphaned = true;
    btnSend->setEnabled(false);
}

void TPrvMsgForm::Release()
{
    hide();
    // deleteLater defers the delete to the event loop, so callers still running on this object
    // return first.
    deleteLater();
}

void TPrvMsgForm::btnSendClick()
{
    // Checked here too, because the method is public and can be reached without the button.
    if (Orphaned || !btnSend->isEnabled())
        return;
    const QString typed = edMsg->toPlainText();
    if (typed.isEmpty())
        return;
    // The echo goes into the history, prefixed "自分 > " and split by Lines, before the wire form is
    // built.
    AppendLines(TPrvMsgManager::Lines(QStringLiteral("自分 > ") + typed));
    // Only a text with a wire form is sent; after that the view scrolls down, the box is cleared
    // and, with the check box on, the window closes.
    const std::optional<QString> wire = TPrvMsgManager::WireText(typed);
    if (!wire)
        return;
    View->verticalScrollBar()->setValue(View->verticalScrollBar()->maximum());
    // Without a client the message appears only in the history.
    if (Client)
        Client->SendPrivateMessage(PeerID, Sjis::encode(*wire));
    edMsg->clear();
    if (chkCloseDialog->isChecked())
        close();
}

void TPrvMsgForm::btnCloseClick()
{
    close();
}

void TPrvMsgForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPrvMsgForm::FormShow()
{
    // Read on every show, so a changed EnterSend takes effect the next time the window appears; a
    // null option makes Enter break the line.
    m_enterSends = m_option && m_option->EnterSend;
    edMsg->setFocus();
}

void TPrvMsgForm::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // An orphaned window is freed once the close is accepted; a live one is only hidden.
    if (Orphaned && event->isAccepted())
        deleteLater();
}

void TPrvMsgForm::done(int result)
{
    // done also covers Esc and reject, which do not pass through closeEvent.
    QDialog::done(result);
    if (Orphaned)
        deleteLater();
}

void TPrvMsgForm::PopupMenuPopup()
{
    actCopy->setEnabled(View->textCursor().hasSelection());
}

bool TPrvMsgForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edMsg && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return and keypad Enter are treated alike.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
            // With EnterSend on, Enter without Ctrl (Shift included) sends. The key is consumed
            // even while the send button is disabled.
            if (m_enterSends && !ctrl) {
                // Enter goes to the default button.
                if (btnSend->isEnabled())
                    btnSendClick();
                return true;
            }
            // A line break: Enter while EnterSend is off, Ctrl+Enter while it is on.
            edMsg->insertPlainText(QStringLiteral("\n"));
            return true;
        }
    }
    // Other keys and other watched objects take the normal path.
    return QDialog::eventFilter(watched, event);
}

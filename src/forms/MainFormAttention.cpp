// The main window's side of the attention features: event sounds, the word
// reaction on lobby and room chat, the comment-check flashing of the lobby
// and the room window, and the away status after a time without input.
#include "MainForm.h"

#include "EventSound.h"
#include "IdleTracker.h"
#include "LobbyPage.h"
#include "Platform.h"
#include "RoomForm.h"
#include "Sjis.h"
#include "WordReaction.h"
#include "ZWClient.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
// The idle check's view of the user's status and nickname: the lobby
// client's own values; the status goes out through the client and shows in
// the status box, the nickname goes out through the client (the nickname
// box and the account keep the user's own nickname).
class MainFormIdleTarget : public TIdleStatusTarget {
public:
    explicit MainFormIdleTarget(TMainForm *form) : m_form(form) {}

    quint8 currentStatus() const override { return m_form->ZWClient->OwnStat(); }
    QString currentNick() const override { return Sjis::decode(m_form->ZWClient->Nick()); }
    void setStatus(quint8 status) override
    {
        m_form->ZWClient->SetStat(status);
        QComboBox *box = m_form->LobbyPage->cmbStat;
        if (status < box->count()) {
            const QSignalBlocker block(box);
            box->setCurrentIndex(status);
        }
    }
    void setNick(const QString &nick) override
    {
        try {
            m_form->ZWClient->ChangeNick(Sjis::encode(nick));
        } catch (const EZWClientException &) {
            // A nickname that cannot be sent stays as it is.
        }
    }

private:
    TMainForm *m_form;
};
}  // namespace

// ---------------------------------------------------------------------------
// Event sounds

void TMainForm::PlaySoundEvent(int index)
{
    if (Option)
        ::PlayEventSound(Option->EventSound, index);
}

// ---------------------------------------------------------------------------
// Word reaction and comment-check flashing

void TMainForm::ConfigureWordReaction()
{
    if (!WordReaction || !Option)
        return;
    WordReaction->configure(Option->WordReactionEnabled, Option->WRWords, Option->WROnActive, Option->WRWay);
    WordReaction->setSoundPath(Option->WRSound);
}

void TMainForm::LobbyChatAttention(const QString &chatMes)
{
    QPointer<TMainForm> self(this);
    if (WordReaction)
        WordReaction->check(chatMes);
    // The reaction's message box runs a nested event loop.
    if (!self)
        return;
    Platform &platform = Platform::instance();
    if (LobbyPage->btnCommentCheck->isChecked() && platform.activeWindow() != window())
        platform.flashWindow(this);
}

void TMainForm::RoomChatAttention(const QString &chatMes)
{
    QPointer<TMainForm> self(this);
    if (WordReaction)
        WordReaction->check(chatMes);
    if (!self || !RoomForm)
        return;
    Platform &platform = Platform::instance();
    if (RoomForm->btnCommentCheck->isChecked() && platform.activeWindow() != window())
        platform.flashWindow(RoomForm.get());
}

// ---------------------------------------------------------------------------
// Away on idle

void TMainForm::IdleLogin()
{
    if (!IdleTarget)
        IdleTarget = std::make_unique<MainFormIdleTarget>(this);
    if (!IdleWatch)
        IdleWatch = std::make_unique<TIdleWatch>(IdleTarget.get(), this);
    if (Option)
        IdleWatch->start(Option->IdleCheck, Option->IdleTime);
}

void TMainForm::IdleLogout()
{
    if (IdleWatch)
        IdleWatch->stop();
}

void TMainForm::IdleOptionsChanged()
{
    if (IdleWatch && Option)
        IdleWatch->setOptions(Option->IdleCheck, Option->IdleTime);
}

#pragma once
// One accepted lobby connection on the server: its message channel and the
// state of the user behind it.
#include "ZWMes.h"

#include <QByteArray>

class LineSocket;

class TZWPeer : public TZWMessage {
public:
    // Where the connection stands in the conversation.
    enum class Phase { Greeted, AwaitingLogin, LoggedIn };

    explicit TZWPeer(LineSocket *socket) : TZWMessage(socket) {}

    Phase State = Phase::Greeted;
    bool LoggedIn = false;
    QByteArray ID;          // empty until the login is accepted
    QByteArray Nick;
    QByteArray Address;     // remote IP address in dotted form
    qint32 Room = 0;        // 0 = the lobby
    quint8 Stat = 0;
    QByteArray LoginTime;   // "m/d(ddd) h:nn", Shift-JIS
    bool Alive = false;     // a PING or PONG arrived since the last keep-alive check
    bool Removed = false;   // taken out of the server's peer list; freed later
};

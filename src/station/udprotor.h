// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The loggers' rotor datagrams (core/loggerudp.h) on a UDP port: N1MM
// Logger+'s rotor messages ([N1MM]) or PstRotator's commands
// ([PstRotator]). Each datagram is taken whole or not at all: one from
// beyond loopback and Allow, too long or not well-formed moves nothing (the
// log says so, once a minute at most for each kind). Commands go out by the
// rules of the other servers (the `command` signal); the position goes back
// to the sender's host on the answer port: N1MM's heading after each
// message and as the antenna turns (once a second at most, for ten minutes
// after the logger's last word), PstRotator's AZ: and EL: when asked.

#include "core/inifile.h"
#include "core/logthrottle.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QUdpSocket>

#include <functional>

struct TUdpRotorSettings {
    QString section; // "N1MM" or "PstRotator"
    int port = 0;    // 0: off
    QString bind = QStringLiteral("127.0.0.1");
    QString allow;
    int answerPort = 0;

    static TUdpRotorSettings ReadN1mm(const kt90::IniDocument& ini);
    static TUdpRotorSettings ReadPst(const kt90::IniDocument& ini);
    bool enabled() const { return port != 0; }
    // "[N1MM] Allow: ...", "[N1MM] Bind: ... is no address".
    QStringList Refusals() const;
    // A Bind beyond loopback without Allow: loopback serves, and this says so.
    QStringList Warnings() const;
    bool operator==(const TUdpRotorSettings& o) const
    {
        return section == o.section && port == o.port && bind == o.bind && allow == o.allow &&
               answerPort == o.answerPort;
    }
};

class TUdpRotor : public QObject {
    Q_OBJECT
public:
    // The state as the console has it (az, el, link ...).
    using StateSource = std::function<QJsonObject()>;
    explicit TUdpRotor(StateSource state, QObject* parent = nullptr);
    // Listens anew when they changed; false (Status() says why) when the
    // port cannot be had.
    bool Configure(const TUdpRotorSettings& s);
    QString Status() const { return fStatus; }
    // The antenna may have turned: N1MM's heading to a logger still there.
    void StateChanged();

signals:
    // {"cmd": "goto", "az", "el"}, "stop", "park"; `by` names the sender
    // ("N1MM 192.168.1.20").
    void command(const QJsonObject& c, const QString& by);

private:
    void readDatagrams();
    void n1mm(const QByteArray& datagram, const QHostAddress& from);
    void pst(const QByteArray& datagram, const QHostAddress& from);
    void answer(const QHostAddress& to, const std::string& text);
    void refuse(const QHostAddress& from, const QString& why);
    void sendHeading();

    StateSource fState;
    TUdpRotorSettings fSettings;
    QUdpSocket fSocket;
    QString fStatus;
    kt90::LogThrottle fLog;
    QElapsedTimer fClock;
    // N1MM: the last logger heard, and when; the last heading sent it.
    QHostAddress fLogger;
    std::string fRotor;
    qint64 fLoggerAt = -1, fHeadingAt = -1;
    double fHeading = -1;
};

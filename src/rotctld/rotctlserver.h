// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The panel as a hamlib network rotator (what rotctld serves): trackers such
// as Gpredict and scripts with rotctl steer the antenna through it.

#include "core/inifile.h"
#include "core/linereader.h"
#include "core/pointingplanner.h"
#include "core/rotctl.h"
#include "link/devicelink.h"
#include "link/pointing.h"
#include "link/throttledlog.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class TClientFilter;

// What a Bind setting names: an empty one or "::" is every address of both
// families, an IPv4-mapped one is that IPv4 address, "localhost" is
// loopback; null when it is no address.
QHostAddress BindAddress(const QString& text);
// Where a server with that Bind listens: loopback for an address beyond it
// when the filter lets nobody in from beyond; null when Bind is no address.
QHostAddress ListenAddress(const QString& bind, const TClientFilter& filter);

struct TRotctlSettings {
    bool enabled = true;
    QString bind = QStringLiteral("127.0.0.1");
    quint16 port = 4533;
    double parkAzimuth = 0;
    double parkElevation = 0;
    // Client networks ("192.168.1.0/24, 10.0.0.7"); empty: loopback only.
    QString allow;
    // A move a client started ends when the client leaves.
    bool stopMovesOfLeavers = true;
    // A target's azimuth goes to its equivalent in the motor's whole range
    // that keeps the antenna's sweep continuous.
    bool useOverlap = true;

    // Section "Rotctld" of the settings file.
    static TRotctlSettings Read(const QString& iniPath);
    static TRotctlSettings Read(const kt90::IniDocument& ini);
    // What keeps the server from starting with these (a bad Allow entry, a
    // Bind that is no address), each as "[Rotctld] Key: why".
    QStringList Refusals() const;
    // What it does instead of what it was told, when it can start.
    QStringList Warnings() const;
    // Where the server listens with these settings and clients: loopback
    // for a Bind beyond it without Allow; null when Bind is no address.
    QHostAddress ListenAddress(const TClientFilter& filter) const;
};

// Who may connect: loopback peers always, and the networks an allow-list
// names. A bind address other than loopback is kept only with a list.
class TClientFilter {
public:
    // `bad` gets each entry that is no address or network, or a network
    // with host bits set, with the reason; such entries are left out.
    static TClientFilter Parse(const QString& list, QStringList* bad = nullptr);
    // What a section's Allow cannot take, each as "[Section] Allow: why".
    static QStringList Refusals(const QString& section, const QString& list);
    bool Allows(const QHostAddress& peer) const;
    bool Open() const { return !fNetworks.empty(); } // beyond loopback

private:
    std::vector<std::pair<QHostAddress, int>> fNetworks;
};

class TRotctlServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 4;
    static constexpr int kMaxLine = kt90::kRotctlMaxLine;
    static constexpr int kIdleMs = 10 * 60 * 1000;
    // A client that asked this recently is never dropped to make room.
    static constexpr int kRecentMs = 10 * 1000;
    // A line begun and not ended within this drops its client.
    static constexpr int kPartialLineMs = 5 * 1000;
    // What a client may have sent and not yet been served, and answers it
    // has not yet taken: past the second it is dropped, as one that does
    // not read its answers.
    static constexpr qint64 kMaxUnread = 16 * 1024;
    static constexpr qint64 kMaxUnsent = 64 * 1024;

    TRotctlServer(TDeviceLink& link, const TRotctlSettings& settings, QObject* parent = nullptr);
    ~TRotctlServer() override;

    // Starts listening (when enabled); the status line says how it went.
    // ConfigurationError() tells a setting that makes no sense (a bad
    // Allow entry, Bind no address) from a port that cannot be had.
    bool start();
    bool ConfigurationError() const { return fConfigurationError; }
    // [Rotctld] Enabled: off, start() listens nowhere and that is no failure.
    bool Enabled() const { return fSettings.enabled; }
    // New settings, keeping the clients: a new Bind or Port listens anew.
    bool reconfigure(const TRotctlSettings& settings);
    quint16 port() const { return fServer.serverPort(); }
    QHostAddress address() const { return fServer.serverAddress(); }
    bool listening() const { return fServer.isListening(); }
    int clientCount() const { return static_cast<int>(fClients.size()); }
    // Each client as address:port.
    QStringList peers() const;
    const QString& status() const { return fStatus; }
    void setIdleTimeout(int ms) { fIdleMs = ms; }
    // Stops the move a client started, if one runs (the program ends),
    // also one whose client has left.
    void StopClientMove();

    // The horizon no client's target may point below ([Station] Horizon).
    void SetHorizon(const std::optional<kt90::HorizonMask>& h) { fPointing.SetHorizon(h); }
    // Who has the antenna, as \get_info tells it after the controller's
    // name ("station: following ..."); empty: the clients alone.
    void SetHolder(const QString& text) { fHolder = text; }

signals:
    void statusChanged(const QString& status);
    // A client's set position (P or K) reached the wire: the azimuth and
    // elevation it asked for, and the client as "address:port".
    void targetSent(double az, double el, const QString& client);
    // A client's stop (S) was sent or is owed.
    void stopped();
    // A client's move (M) reached the wire.
    void moving(const QString& client);

private:
    struct Client {
        std::unique_ptr<QTimer> idle;
        std::unique_ptr<QTimer> partial; // a line begun and not ended
        bool busy = false;
        qint64 lastHeard = 0; // on fClock: its last whole line, or its connect
        bool asked = false;   // a whole line has come
        kt90::LineReader in{kMaxLine, 2 * kMaxUnread};
        kt90::AzimuthPlanner planner; // its track
        bool negativeFrame = false;   // it sent an azimuth below 0
    };
    // superseded: a newer set-position request follows at once, so this
    // one is checked and answered but not sent.
    std::string answer(const kt90::RotctlRequest& r, QTcpSocket* from, bool superseded = false);
    // The position a set-position or park request asks for, if it is one.
    std::optional<std::pair<double, double>> targetOf(const kt90::RotctlRequest& r) const;
    bool makeRoom();
    // Drops clients whose peer has closed and that sent nothing more.
    void reapClosed();
    bool listen();
    void stopJogOf(QTcpSocket* client);
    void endClientMove();
    void onConnection();
    void serve(QTcpSocket* client);
    void serveLines(QTcpSocket* client);
    // Without a reason the client left by itself (it closed, or sent q).
    void drop(QTcpSocket* client, const std::optional<QString>& why);
    void updateStatus();
    // RPRT 0 once the target reached the wire and was answered, or why not.
    int setPosition(double az, double el, bool send, kt90::AzimuthPlanner* planner,
                    QTcpSocket* from);
    bool overlap() const;
    // The planner of a set-position request's client, when it is planned.
    kt90::AzimuthPlanner* planned(const kt90::RotctlRequest& r, QTcpSocket* from);

    TDeviceLink& fLink;
    TPointing fPointing{fLink};
    TRotctlSettings fSettings;
    QTcpServer fServer;
    std::map<QTcpSocket*, Client> fClients;
    std::set<QTcpSocket*> fOrphans;  // dropped while their command ran
    QTcpSocket* fJogOwner = nullptr; // the client whose move runs
    bool fLeftMove = false;          // a client's move runs on after it left
    TClientFilter fFilter;
    QString fNote; // why the server listens elsewhere than it was told
    QString fStatus;
    QString fHolder;
    bool fConfigurationError = false;
    int fIdleMs = kIdleMs;
    QElapsedTimer fClock;
    TThrottledLog fLog;
};

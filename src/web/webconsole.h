// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web console: the page, a small JSON API and a WebSocket that pushes
// the state and takes the page's commands, on Qt's HTTP server. Who may
// connect follows the rotator server's rules (loopback, and the networks of
// Allow); with a password, every browser logs in first and gets a session
// cookie, and a command from another site's page is refused.

#include "link/throttledlog.h"
#include "rotctld/rotctlserver.h"
#include "web/webcommands.h"
#include "web/websettings.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpServer;

class TWebConsole : public QAbstractHttpServer {
    Q_OBJECT
public:
    // Bounds on what a peer may hold or send.
    static constexpr int kMaxConnections = 64;
    static constexpr int kMaxPages = 32;
    static constexpr qint64 kMaxRequest = 64 * 1024;
    static constexpr qint64 kMaxMessage = 4 * 1024;
    static constexpr int kMaxSessions = 64;
    static constexpr qint64 kSessionMs = 12LL * 3600 * 1000;
    // A request made whole, or the next one on the same connection, within.
    static constexpr int kIdleMs = 30 * 1000;
    // A wrong password is answered this much later; so many are checked
    // at a time, the rest refused.
    static constexpr int kWrongPasswordMs = 1000;
    static constexpr int kMaxLoginsAtOnce = 4;
    // An address that gave a wrong password within this long has its own
    // share of the logins at once: someone guessing cannot hold the owner's
    // turn. So many such addresses are remembered, the oldest forgotten.
    static constexpr qint64 kFailedLatelyMs = 10 * 60 * 1000;
    static constexpr int kMaxFailedAddresses = 256;
    // What a page has not read yet. The state is a snapshot: a page this far
    // behind is sent the newest once it has read. A page that leaves its
    // answers unread up to the second bound reads nothing and is closed.
    static constexpr qint64 kPageBehind = 64 * 1024;
    static constexpr qint64 kMaxUnread = 1024 * 1024;

    TWebConsole(TDeviceLink& link, QObject* parent = nullptr);
    ~TWebConsole() override;

    TWebCommands& commands() { return fCommands; }
    // Listens with these settings (off when Port is 0); the status line
    // says how it went. ConfigurationError(): a setting that makes no sense.
    bool start(const TWebSettings& settings);
    bool ConfigurationError() const { return fConfigurationError; }
    // New settings: pages and sessions are kept when only Allow changed.
    bool reconfigure(const TWebSettings& settings);
    quint16 port() const;
    QHostAddress address() const; // where it listens; null when it does not
    const QString& status() const { return fStatus; }
    // The pages watching, address each.
    QStringList pages() const;
    // A JSON object on one line, as every answer and state goes out.
    static QByteArray Compact(const QJsonObject& o);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Page {
        std::unique_ptr<QWebSocket> socket;
        QString peer;
        bool behind = false; // owed the newest state
    };
    bool listen();
    // The server's side of TLS from Certificate and Key; why not, or empty.
    QString tlsConfiguration(QSslConfiguration& config) const;
    void close();
    bool admit(QTcpSocket* socket);
    int pagesAndUpgrades();
    void onWebSocket();
    void onMessage(QWebSocket* socket, const QString& text);
    void dropPage(QWebSocket* socket, const char* why);
    void sendState(Page& page, const QString& text);
    void answer(QWebSocket* socket, const QByteArray& reply);
    void push();
    void schedulePush();
    bool loginNeeded() const;
    bool sessionOf(const QByteArray& cookieHeader) const;
    bool hostAllowed(const QByteArray& host) const;
    QByteArray newSession();
    void login(const QHttpServerRequest& request, QTcpSocket* socket);
    // Answers a command after it ran, when the browser is still there.
    void runLater(const QJsonObject& command, const QHttpServerRequest& request,
                  QTcpSocket* socket);

    TWebCommands fCommands;
    TWebSettings fSettings;
    TClientFilter fFilter;
    QTcpServer* fServer = nullptr; // owned by the HTTP server once bound
    int fConnections = 0;
    std::map<QWebSocket*, Page> fPages;
    // Upgrades said yes to and not yet pages: they count against kMaxPages
    // (a socket gone without becoming a page counts no more).
    std::vector<QPointer<QTcpSocket>> fUpgrading;
    std::map<QByteArray, qint64> fSessions; // token: when it ends, on fClock
    QElapsedTimer fClock;
    QTimer fPush;
    QByteArray fLastState;
    QString fStatus;
    QString fNote;
    bool fConfigurationError = false;
    QTcpSocket* fRefused = nullptr; // an upgrade refused and answered
    TThrottledLog fLog;
    QThreadPool fHashing; // password checks
    quint64 fLoginCount = 0;
    int fLoginsAtOnce[2] = {0, 0};     // [failed lately]
    std::map<QString, qint64> fFailed; // address: its last wrong password, on fClock
    bool failedLately(const QString& peer);
    // What answers each login being checked, on this thread.
    std::map<quint64, std::function<void(bool)>> fLoginAnswers;
    QTimer fTick; // the state again, for what changes without a signal
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The web console: listening, who is let in, and its settings.
#include "web/webconsole.h"

#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace {

// A listening socket that lets in only the peers `admit` takes.
template <class Base> class TGuardedServer : public Base {
public:
    std::function<bool(QTcpSocket*)> admit;
    QTcpSocket* nextPendingConnection() override
    {
        while (QTcpSocket* socket = Base::nextPendingConnection()) {
            if (admit(socket))
                return socket;
            socket->abort();
            socket->deleteLater();
        }
        return nullptr;
    }
};

// Gives a connection's place back when its socket goes, however it goes: a
// WebSocket that takes a socket over drops every connection to its signals
// (destroyed included), but not its children.
class TConnectionSlot : public QObject {
public:
    TConnectionSlot(QTcpSocket* socket, std::function<void()> giveBack)
        : QObject(socket), fGiveBack(std::move(giveBack))
    {
    }
    ~TConnectionSlot() override { fGiveBack(); }

private:
    std::function<void()> fGiveBack;
};

} // namespace

TWebConsole::TWebConsole(TDeviceLink& link, QObject* parent)
    : QAbstractHttpServer(parent), fCommands(link), fLog(lcWeb)
{
    fClock.start();
    fHashing.setMaxThreadCount(1);
    fPush.setSingleShot(true);
    connect(&fPush, &QTimer::timeout, this, &TWebConsole::push);
    connect(&fCommands, &TWebCommands::changed, this, &TWebConsole::schedulePush);
    connect(&link.angleLine, &TReadout::changed, this, &TWebConsole::schedulePush);
    connect(&link.outputsLine, &TReadout::changed, this, &TWebConsole::schedulePush);
    connect(&link, &TDeviceLink::pollCycleEnded, this, &TWebConsole::schedulePush);
    connect(&link, &TDeviceLink::controllerSilent, this, &TWebConsole::schedulePush);
    connect(&link, &TDeviceLink::controllerAnswers, this, &TWebConsole::schedulePush);
    connect(&link, &TDeviceLink::stateChanged, this, &TWebConsole::schedulePush);
    fTick.setInterval(1000);
    connect(&fTick, &QTimer::timeout, this, &TWebConsole::push);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &TWebConsole::onWebSocket);
}

TWebConsole::~TWebConsole()
{
    // A login being checked answers into this object.
    fHashing.clear();
    fHashing.waitForDone();
    for (auto& [socket, page] : fPages)
        socket->disconnect(this);
}

quint16 TWebConsole::port() const { return fServer ? fServer->serverPort() : 0; }

QHostAddress TWebConsole::address() const
{
    return fServer ? fServer->serverAddress() : QHostAddress();
}

bool TWebConsole::start(const TWebSettings& settings)
{
    fSettings = settings;
    fConfigurationError = false;
    if (!fSettings.enabled()) {
        fStatus = QStringLiteral("web console: off");
        return false;
    }
    if (const QStringList bad = fSettings.Refusals(); !bad.isEmpty()) {
        fConfigurationError = true;
        fStatus =
            QStringLiteral("web console: not listening: %1").arg(bad.join(QStringLiteral("; ")));
        return false;
    }
    fFilter = TClientFilter::Parse(fSettings.allow);
    return listen();
}

bool TWebConsole::reconfigure(const TWebSettings& settings)
{
    // Settings that would not start go unused: the console goes on as it was
    // rather than with half the change.
    if (const QStringList bad = settings.Refusals(); !bad.isEmpty()) {
        fStatus = QStringLiteral("web console: new settings not taken: %1")
                      .arg(bad.join(QStringLiteral("; ")));
        return false;
    }
    const TClientFilter filter = TClientFilter::Parse(settings.allow);
    // (Without Allow or a password a Bind beyond loopback falls back to it.)
    const bool relisten = !fServer || settings.port != fSettings.port ||
                          settings.ListenAddress(filter) != fSettings.ListenAddress(fFilter) ||
                          settings.certificate != fSettings.certificate ||
                          settings.key != fSettings.key;
    if (settings.password != fSettings.password)
        fSessions.clear(); // a new password logs everyone out
    if (!relisten) {
        fSettings = settings;
        fFilter = filter;
        // A certificate renewed in place serves the connections to come.
        QSslConfiguration config;
        if (auto* tls = qobject_cast<QSslServer*>(fServer);
            tls && tlsConfiguration(config).isEmpty())
            tls->setSslConfiguration(config);
        return true;
    }
    close();
    return start(settings);
}

void TWebConsole::close()
{
    for (auto& [socket, page] : fPages) {
        fCommands.Release(socket, "the web console closes");
        socket->disconnect(this);
        socket->abort();
        page.socket.release()->deleteLater();
    }
    fPages.clear();
    if (fServer) {
        fServer->close();
        fServer->deleteLater();
        fServer = nullptr;
    }
    fTick.stop();
}

QString TWebConsole::tlsConfiguration(QSslConfiguration& config) const
{
    QSslCertificate certificate;
    QSslKey key;
    const QString why = fSettings.ReadTls(certificate, key);
    config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    return why;
}

bool TWebConsole::listen()
{
    const QHostAddress address = fSettings.ListenAddress(fFilter);
    QTcpServer* server = nullptr;
    const auto admit = [this](QTcpSocket* s) { return this->admit(s); };
    if (fSettings.tls()) {
        QSslConfiguration config;
        if (const QString why = tlsConfiguration(config); !why.isEmpty()) {
            fConfigurationError = true;
            fStatus = QStringLiteral("web console: not listening: %1").arg(why);
            return false;
        }
        auto* tls = new TGuardedServer<QSslServer>;
        tls->setSslConfiguration(config);
        tls->admit = admit;
        server = tls;
    } else {
        auto* plain = new TGuardedServer<QTcpServer>;
        plain->admit = admit;
        server = plain;
    }
    if (address.isNull() || !server->listen(address, fSettings.port)) {
        fConfigurationError = address.isNull();
        fStatus = QStringLiteral("web console: not listening on %1:%2 (%3)")
                      .arg(fSettings.bind)
                      .arg(fSettings.port)
                      .arg(address.isNull() ? QStringLiteral("Bind is not an address")
                                            : server->errorString());
        delete server;
        return false;
    }
    bind(server);
    fServer = server;
    const bool v6 = server->serverAddress().protocol() == QAbstractSocket::IPv6Protocol;
    fStatus = QStringLiteral("web console: %1://%2%3%4:%5/%6")
                  .arg(fSettings.tls() ? QStringLiteral("https") : QStringLiteral("http"),
                       v6 ? QStringLiteral("[") : QString(), server->serverAddress().toString(),
                       v6 ? QStringLiteral("]") : QString())
                  .arg(server->serverPort())
                  .arg(address != BindAddress(fSettings.bind)
                           ? QStringLiteral(" (loopback: Bind needs Allow and Password)")
                           : QString());
    fTick.start();
    return true;
}

bool TWebConsole::admit(QTcpSocket* socket)
{
    const QString peer = socket->peerAddress().toString();
    if (!fFilter.Allows(socket->peerAddress())) {
        fLog.Say("browsers refused: not in Allow",
                 QStringLiteral("browser %1 refused: not in [Web] Allow").arg(peer));
        return false;
    }
    if (fConnections >= kMaxConnections) {
        fLog.Say("browsers refused: too many connections",
                 QStringLiteral("browser %1 refused: %2 connections already")
                     .arg(peer)
                     .arg(kMaxConnections));
        return false;
    }
    ++fConnections;
    new TConnectionSlot(socket, [console = QPointer<TWebConsole>(this)] {
        if (console)
            --console->fConnections;
    });
    // An answer written right after a state waits for no acknowledgement
    // (Nagle's rule against the browser's delayed ACK held it ~40 ms).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A request not made whole in time, or a connection kept idle, gives
    // its place back (each answer starts the time again).
    auto* idle = new QTimer(socket);
    idle->setObjectName(QStringLiteral("kt90idle"));
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    idle->start(kIdleMs);
    // A request larger than any of ours is never read whole.
    socket->setReadBufferSize(kMaxRequest);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        if (socket->bytesAvailable() >= kMaxRequest)
            QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
    });
    return true;
}

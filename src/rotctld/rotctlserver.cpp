// SPDX-License-Identifier: GPL-3.0-or-later
#include "rotctld/rotctlserver.h"

#include "core/errors.h"
#include "core/trackerline.h"
#include "link/unhandled.h"

#include <QHostAddress>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

#include <sys/socket.h>

// Off by default: QT_LOGGING_RULES="kt90.rotctld.info=true" shows clients
// coming and going, ".debug=true" every request and answer.
Q_LOGGING_CATEGORY(lcRotctld, "kt90.rotctld", QtWarningMsg)

TRotctlServer::TRotctlServer(TDeviceLink& link, const TRotctlSettings& settings, QObject* parent)
    : QObject(parent), fLink(link), fSettings(settings), fLog(lcRotctld)
{
    connect(&fServer, &QTcpServer::newConnection, this, &TRotctlServer::onConnection);
    fClock.start();
}

TRotctlServer::~TRotctlServer()
{
    for (auto& [socket, client] : fClients) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    for (QTcpSocket* socket : fOrphans)
        socket->deleteLater();
}

bool TRotctlServer::start()
{
    fConfigurationError = false;
    if (!fSettings.enabled) {
        fStatus = QStringLiteral("rotctld: off");
        emit statusChanged(fStatus);
        return false;
    }
    QStringList bad;
    fFilter = TClientFilter::Parse(fSettings.allow, &bad);
    if (!bad.isEmpty()) {
        fConfigurationError = true;
        fStatus =
            QStringLiteral("rotctld: not listening: Allow: %1").arg(bad.join(QStringLiteral("; ")));
        emit statusChanged(fStatus);
        return false;
    }
    return listen();
}

bool TRotctlServer::listen()
{
    const QHostAddress address = fSettings.ListenAddress(fFilter);
    QString why;
    if (address != BindAddress(fSettings.bind)) {
        qCWarning(lcRotctld, "Bind=%s needs Allow= (the client networks); listening on loopback",
                  qPrintable(fSettings.bind));
        why = QStringLiteral(" (loopback: Bind needs Allow)");
    }
    if (address.isNull() || !fServer.listen(address, fSettings.port)) {
        fConfigurationError = address.isNull();
        const QString why =
            address.isNull() ? QStringLiteral("Bind is not an address") : fServer.errorString();
        fStatus = QStringLiteral("rotctld: not listening on %1:%2 (%3)")
                      .arg(fSettings.bind)
                      .arg(fSettings.port)
                      .arg(why);
        emit statusChanged(fStatus);
        return false;
    }
    fNote = why;
    updateStatus();
    return true;
}

bool TRotctlServer::reconfigure(const TRotctlSettings& settings)
{
    const bool relisten = settings.enabled != fSettings.enabled ||
                          settings.bind != fSettings.bind || settings.port != fSettings.port ||
                          !fServer.isListening();
    const TRotctlSettings before = fSettings;
    fSettings = settings;
    QStringList bad;
    const TClientFilter filter = TClientFilter::Parse(settings.allow, &bad);
    if (!bad.isEmpty()) {
        // The server goes on as it was rather than with half the change.
        fSettings = before;
        fConfigurationError = true;
        qCWarning(lcRotctld, "new settings not taken: Allow: %s", qPrintable(bad.join("; ")));
        return false;
    }
    fFilter = filter;
    if (!relisten) {
        updateStatus();
        return true;
    }
    fServer.close();
    // (The list is parsed already.)
    return fSettings.enabled ? listen() : start();
}

// A client as the log and the signals name it: "address:port".
static QString peerName(const QTcpSocket* socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

QStringList TRotctlServer::peers() const
{
    QStringList out;
    for (const auto& [socket, client] : fClients)
        out << peerName(socket);
    return out;
}

void TRotctlServer::updateStatus()
{
    fStatus = QStringLiteral("rotctld: %1:%2, %3 client%4%5")
                  .arg(fServer.serverAddress().toString())
                  .arg(fServer.serverPort())
                  .arg(fClients.size())
                  .arg(fClients.size() == 1 ? QString() : QStringLiteral("s"))
                  .arg(fNote);
    emit statusChanged(fStatus);
}

namespace {

// The peer closed and sent nothing that has not been read: its end of file
// is next, whether or not the event loop has seen it yet.
bool peerClosed(const QTcpSocket* socket)
{
    char c;
    return socket->bytesAvailable() == 0 &&
           recv(static_cast<int>(socket->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

} // namespace

void TRotctlServer::reapClosed()
{
    std::vector<QTcpSocket*> gone;
    for (const auto& [socket, client] : fClients)
        if (!client.busy && peerClosed(socket))
            gone.push_back(socket);
    for (QTcpSocket* socket : gone)
        drop(socket, std::nullopt);
}

void TRotctlServer::onConnection()
{
    while (QTcpSocket* socket = fServer.nextPendingConnection()) {
        // A connection its peer has closed already takes no slot, and those
        // whose close has not been read yet give theirs back now.
        if (peerClosed(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (static_cast<int>(fClients.size()) >= kMaxClients)
            reapClosed();
        if (!fFilter.Allows(socket->peerAddress())) {
            fLog.Say("clients refused: not in Allow",
                     QStringLiteral("client %1 refused: not in Allow")
                         .arg(socket->peerAddress().toString()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (static_cast<int>(fClients.size()) >= kMaxClients && !makeRoom()) {
            fLog.Say("clients refused: no place free",
                     QStringLiteral("client %1 refused: %2 clients already")
                         .arg(socket->peerAddress().toString())
                         .arg(kMaxClients));
            // Said before the close, so that the client can tell why.
            const std::string no = kt90::RotctlReport({}, kt90::kRprtIo);
            socket->write(no.data(), static_cast<qint64>(no.size()));
            socket->disconnectFromHost(); // after what was written
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(1000, socket, &QTcpSocket::abort);
            continue;
        }
        qCInfo(lcRotctld, "client %s:%u connected", qPrintable(socket->peerAddress().toString()),
               socket->peerPort());
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A client that sends faster than it is served waits for the kernel.
        socket->setReadBufferSize(kMaxUnread);
        Client& client = fClients[socket];
        client.lastHeard = fClock.elapsed();
        client.idle = std::make_unique<QTimer>();
        client.idle->setSingleShot(true);
        connect(client.idle.get(), &QTimer::timeout, this, [this, socket] {
            drop(socket, QStringLiteral("silent for %1 min").arg(fIdleMs / 60000.0));
        });
        client.idle->start(fIdleMs);
        client.partial = std::make_unique<QTimer>();
        client.partial->setSingleShot(true);
        connect(client.partial.get(), &QTimer::timeout, this, [this, socket] {
            drop(socket, QStringLiteral("a line begun and not ended within %1 s")
                             .arg(kPartialLineMs / 1000));
        });
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { Guarded([this, socket] { serve(socket); }); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { drop(socket, std::nullopt); });
        updateStatus();
    }
}

bool TRotctlServer::makeRoom()
{
    // Connections that say nothing must not shut out one that would: the
    // client whose last whole line is oldest gives way, unless it is being
    // served or asked only a moment ago (a tracker polling its position).
    QTcpSocket* quietest = nullptr;
    qint64 heard = 0;
    const qint64 now = fClock.elapsed();
    for (const auto& [socket, client] : fClients)
        if (!client.busy && !(client.asked && now - client.lastHeard < kRecentMs) &&
            (!quietest || client.lastHeard < heard)) {
            quietest = socket;
            heard = client.lastHeard;
        }
    if (!quietest)
        return false;
    drop(quietest, QStringLiteral("to make room, silent for %1 s")
                       .arg((fClock.elapsed() - heard) / 1000.0, 0, 'f', 1));
    return true;
}

void TRotctlServer::drop(QTcpSocket* socket, const std::optional<QString>& why)
{
    const auto it = fClients.find(socket);
    if (it == fClients.end())
        return;
    if (why)
        qCInfo(lcRotctld, "client %s:%u dropped: %s", qPrintable(socket->peerAddress().toString()),
               socket->peerPort(), qPrintable(*why));
    else
        qCInfo(lcRotctld, "client %s:%u left", qPrintable(socket->peerAddress().toString()),
               socket->peerPort());
    const bool serving = it->second.busy;
    socket->disconnect(this);
    socket->abort();
    if (serving)
        fOrphans.insert(socket); // serve() deletes it when it returns
    else
        socket->deleteLater();
    fClients.erase(it);
    updateStatus();
    if (socket == fJogOwner && !fSettings.stopMovesOfLeavers) {
        // As rotctld does: the move runs on until a stop or a limit, and
        // still ends when the server does.
        fJogOwner = nullptr;
        fLeftMove = true;
        qCInfo(lcRotctld, "the move the client started runs on (Stop moves of clients that "
                          "leave=0)");
        return;
    }
    stopJogOf(socket);
}

void TRotctlServer::StopClientMove()
{
    if (std::exchange(fLeftMove, false))
        endClientMove();
    stopJogOf(fJogOwner);
}

void TRotctlServer::stopJogOf(QTcpSocket* client)
{
    // A move never outlives the client that started it.
    if (!client || client != fJogOwner)
        return;
    fJogOwner = nullptr;
    endClientMove();
}

void TRotctlServer::endClientMove()
{
    // A reconnect has ended the move already. On a closed link the stop is
    // owed and goes first when the link is back.
    if (fLink.fButtons() == 0)
        return;
    qCInfo(lcRotctld, "stopping the move a client started");
    fLink.setButtons(0);
    try {
        fLink.SendStop();
    } catch (const std::exception& e) {
        qCWarning(lcRotctld, "the stop after a client left failed: %s", e.what());
    }
}

void TRotctlServer::serve(QTcpSocket* socket)
{
    auto it = fClients.find(socket);
    if (it == fClients.end() || it->second.busy)
        return; // the lines wait until the command in hand is answered
    it->second.idle->start(fIdleMs);
    it->second.busy = true;
    serveLines(socket);
    // A client dropped while its command ran is deleted only now: its own
    // signal, which called this, is still on the stack until we return.
    if (fOrphans.erase(socket)) {
        socket->deleteLater();
    } else if (const auto still = fClients.find(socket); still != fClients.end()) {
        Client& c = still->second;
        c.busy = false;
        // Bytes that never make a line (a slow trickle) hold the slot only
        // for a while.
        if (c.in.Held() == 0)
            c.partial->stop();
        else if (!c.partial->isActive())
            c.partial->start(kPartialLineMs);
    }
}

void TRotctlServer::serveLines(QTcpSocket* socket)
{
    struct Request {
        kt90::RotctlRequest request;
        QByteArray line;
    };
    for (;;) {
        // Every line in hand at once: of set-position requests that follow
        // one another only the last is sent, as only the newest target
        // matters to a rotator and a stalled controller would otherwise be
        // sent every stale one in turn.
        std::vector<Request> batch;
        kt90::LineReader& in = fClients.find(socket)->second.in;
        char chunk[4096];
        for (qint64 n; (n = socket->read(chunk, sizeof chunk)) > 0;)
            if (!in.Feed(chunk, static_cast<std::size_t>(n)))
                break;
        while (const std::optional<std::string> line = in.NextLine())
            for (kt90::RotctlRequest& r : kt90::ParseRotctlLine(*line + '\n'))
                batch.push_back({std::move(r), QByteArray::fromStdString(*line).trimmed()});
        // A line longer than any command, or more sent than is served: the
        // lines before it are answered, then the client goes.
        const bool overrun = in.Overrun();
        const QString overrunWhy =
            QStringLiteral("a line over %1 bytes, or more sent than is served").arg(kMaxLine);
        if (overrun && batch.empty()) {
            drop(socket, overrunWhy);
            return;
        }
        if (batch.empty())
            break;
        Client& asking = fClients.find(socket)->second;
        asking.asked = true;
        asking.lastHeard = fClock.elapsed();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const auto& [request, line] = batch[i];
            if (request.kind == kt90::RotctlRequest::Kind::Quit) {
                drop(socket, std::nullopt);
                return;
            }
            TPointing::Target unused;
            const auto next = i + 1 < batch.size() ? targetOf(batch[i + 1].request) : std::nullopt;
            const bool superseded = targetOf(request) && next &&
                                    fPointing.Check(next->first, next->second, unused,
                                                    planned(batch[i + 1].request, socket),
                                                    fClock.elapsed()) == kt90::kRprtOk;
            const std::string reply = answer(request, socket, superseded);
            qCDebug(lcRotctld, "%s -> %s", line.constData(),
                    QByteArray::fromStdString(reply).trimmed().replace('\n', " | ").constData());
            if (const std::size_t at = reply.find("RPRT -"); at != std::string::npos) {
                const QString code = QString::fromStdString(reply.substr(at)).trimmed();
                fLog.Say("commands refused with " + code.toStdString(),
                         QStringLiteral("client %1:%2: \"%3\" refused: %4")
                             .arg(socket->peerAddress().toString())
                             .arg(socket->peerPort())
                             .arg(QString::fromLatin1(line), code));
            }
            if (fClients.find(socket) == fClients.end())
                return; // it went away while its command ran
            socket->write(reply.data(), static_cast<qint64>(reply.size()));
            socket->flush();
            if (socket->bytesToWrite() > kMaxUnsent) {
                drop(socket, QStringLiteral("it does not read its answers"));
                return;
            }
        }
        if (overrun) {
            drop(socket, overrunWhy);
            return;
        }
    }
}

bool TRotctlServer::overlap() const { return fPointing.Planning(fSettings.useOverlap); }

kt90::AzimuthPlanner* TRotctlServer::planned(const kt90::RotctlRequest& r, QTcpSocket* from)
{
    const auto it = fClients.find(from);
    if (r.kind != kt90::RotctlRequest::Kind::SetPos || !overlap() || it == fClients.end())
        return nullptr;
    return &it->second.planner;
}

int TRotctlServer::setPosition(double az, double el, bool send, kt90::AzimuthPlanner* planner,
                               QTcpSocket* from)
{
    TPointing::Target target;
    const int checked = fPointing.Check(az, el, target, planner, fClock.elapsed());
    if (checked != kt90::kRprtOk || !send)
        return checked;
    if (target.raised)
        qCInfo(lcRotctld, "%s: elevation %g is below the horizon at azimuth %g; %g is sent",
               qPrintable(peerName(from)), target.raisedFrom, az,
               target.motor[fPointing.Axes().el]);
    const bool answered = fLink.SendLegs(fPointing.Frames(target));
    // Where the antenna now heads: the next target of the track follows on.
    if (planner && fLink.Written())
        planner->Sent(target.motor[fPointing.Axes().az], fClock.elapsed());
    if (fLink.Written())
        emit targetSent(az, el, peerName(from));
    return fPointing.WireReport(answered);
}

std::optional<std::pair<double, double>> TRotctlServer::targetOf(const kt90::RotctlRequest& r) const
{
    using Kind = kt90::RotctlRequest::Kind;
    if (r.kind == Kind::SetPos && !r.missingArgs && r.a && r.b)
        return std::pair(*r.a, *r.b);
    if (r.kind == Kind::Park)
        return std::pair(fSettings.parkAzimuth, fSettings.parkElevation);
    return std::nullopt;
}

std::string TRotctlServer::answer(const kt90::RotctlRequest& r, QTcpSocket* from, bool superseded)
{
    using Kind = kt90::RotctlRequest::Kind;
    try {
        if (r.missingArgs)
            return kt90::RotctlReport(r, kt90::kRprtInvalid);
        switch (r.kind) {
        case Kind::Quit:
            return {};
        case Kind::GetPos: {
            // Never a number the controller did not give.
            if (!fPointing.PositionReadable())
                return kt90::RotctlReport(r, kt90::kRprtIo);
            const kt90::RotatorAxes a = fPointing.Axes();
            if (a.az < 0 || a.el < 0)
                return kt90::RotctlReport(r, kt90::kRprtNotAvailable);
            const double motor[2] = {fPointing.Reading(0), fPointing.Reading(1)};
            // Read in the turn the client sends in, as it sent it.
            const auto client = fClients.find(from);
            const double az = overlap() && client != fClients.end()
                                  ? kt90::FoldAzimuth(motor[a.az], client->second.negativeFrame)
                                  : motor[a.az];
            return kt90::RotctlPosition(r, az, motor[a.el]);
        }
        case Kind::SetPos:
            if (!r.a || !r.b)
                return kt90::RotctlReport(r, kt90::kRprtInvalid);
            if (const auto it = fClients.find(from); it != fClients.end() && *r.a < 0)
                it->second.negativeFrame = true; // reads -180 ... 180 from now on
            return kt90::RotctlReport(r,
                                      setPosition(*r.a, *r.b, !superseded, planned(r, from), from));
        case Kind::Park:
            return kt90::RotctlReport(r, setPosition(fSettings.parkAzimuth, fSettings.parkElevation,
                                                     !superseded, nullptr, from));
        case Kind::Stop:
            // Sent whatever the link's state: unsent, it is owed.
            fJogOwner = nullptr;
            fLeftMove = false;
            fLink.setButtons(0);
            emit stopped();
            return kt90::RotctlReport(r, fPointing.WireReport(fLink.SendStop()));
        case Kind::Move: {
            const auto dir = kt90::RotctlMoveDirection(r.a);
            // The speed, which the controller has no use for, is still a number.
            if (!dir || !r.b)
                return kt90::RotctlReport(r, kt90::kRprtInvalid);
            if (!fLink.Ready())
                return kt90::RotctlReport(r, kt90::kRprtIo);
            const kt90::RotatorAxes a = fPointing.Axes();
            const int motor = dir->elevation ? a.el : a.az;
            if (motor < 0)
                return kt90::RotctlReport(r, kt90::kRprtNotAvailable);
            fJogOwner = from;
            fLeftMove = false;
            fLink.setButtons(kt90::JogButton(motor, dir->up));
            const bool answered = fLink.SendJog();
            if (fLink.Written())
                emit moving(peerName(from));
            return kt90::RotctlReport(r, fPointing.WireReport(answered));
        }
        case Kind::GetInfo:
            return kt90::RotctlInfo(r, fHolder.isEmpty()
                                           ? std::string("NORVAK KT-90")
                                           : "NORVAK KT-90; " + fHolder.simplified().toStdString());
        case Kind::DumpState: {
            const kt90::RotatorAxes a = fPointing.Axes();
            // An axis without a motor has no range to offer.
            const auto limits = [&](int motor) {
                return motor < 0 ? std::pair<double, double>(0, 0) : fPointing.Range(motor);
            };
            // With overlap, what a client may send: any turn the motor reaches.
            const auto [azLow, azHigh] =
                a.az >= 0 && overlap() ? kt90::ClientAzimuthRange(fPointing.Range(a.az).first,
                                                                  fPointing.Range(a.az).second)
                                       : limits(a.az);
            const auto [elLow, elHigh] = limits(a.el);
            return kt90::RotctlDumpState(azLow, azHigh, elLow, elHigh);
        }
        case Kind::NotImplemented:
        case Kind::Unknown:
            break;
        }
    } catch (const kt90::ETcpReadTimeout&) {
        return kt90::RotctlReport(r, kt90::kRprtTimeout);
    } catch (const kt90::EAngleOutOfRange&) {
        return kt90::RotctlReport(r, kt90::kRprtInvalid);
    } catch (const std::exception&) {
        return kt90::RotctlReport(r, kt90::kRprtIo);
    }
    return kt90::RotctlReport(r, kt90::kRprtNotImplemented);
}

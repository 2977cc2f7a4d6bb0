// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/udprotor.h"

#include "core/loggerudp.h"
#include "core/pointingplanner.h"
#include "core/settingskeys.h"
#include "rotctld/rotctlserver.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>

#include <cmath>

Q_LOGGING_CATEGORY(lcUdp, "kt90.udp", QtInfoMsg)

namespace {

constexpr qint64 kLoggerMs = 10 * 60 * 1000; // headings go to a logger this long
constexpr qint64 kHeadingMs = 1000;          // at most once a second

TUdpRotorSettings read(const kt90::IniDocument& ini, const char* section,
                       const kt90::settings::Key& port, const kt90::settings::Key& bind,
                       const kt90::settings::Key& allow, const kt90::settings::Key& answer)
{
    namespace settings = kt90::settings;
    TUdpRotorSettings s;
    s.section = QLatin1String(section);
    s.port = static_cast<int>(settings::Integer(ini, port));
    s.bind = QString::fromStdString(settings::Text(ini, bind)).trimmed();
    s.allow = QString::fromStdString(settings::Text(ini, allow)).trimmed();
    s.answerPort = static_cast<int>(settings::Integer(ini, answer));
    return s;
}

QHostAddress listenAddress(const TUdpRotorSettings& s)
{
    return ListenAddress(s.bind, TClientFilter::Parse(s.allow));
}

} // namespace

TUdpRotorSettings TUdpRotorSettings::ReadN1mm(const kt90::IniDocument& ini)
{
    namespace k = kt90::settings::keys;
    return read(ini, "N1MM", k::N1mmPort, k::N1mmBind, k::N1mmAllow, k::N1mmAnswerPort);
}

TUdpRotorSettings TUdpRotorSettings::ReadPst(const kt90::IniDocument& ini)
{
    namespace k = kt90::settings::keys;
    return read(ini, "PstRotator", k::PstPort, k::PstBind, k::PstAllow, k::PstAnswerPort);
}

QStringList TUdpRotorSettings::Refusals() const
{
    if (!enabled())
        return {};
    QStringList out = TClientFilter::Refusals(section, allow);
    if (BindAddress(bind).isNull())
        out << QStringLiteral("[%1] Bind: \"%2\" is no address").arg(section, bind);
    return out;
}

QStringList TUdpRotorSettings::Warnings() const
{
    if (!enabled() || !Refusals().isEmpty() || listenAddress(*this) == BindAddress(bind))
        return {};
    return {QStringLiteral("[%1] Bind: %2 needs Allow (the senders' networks); it listens on "
                           "loopback")
                .arg(section, bind)};
}

TUdpRotor::TUdpRotor(StateSource state, QObject* parent) : QObject(parent), fState(std::move(state))
{
    fClock.start();
    connect(&fSocket, &QUdpSocket::readyRead, this, &TUdpRotor::readDatagrams);
}

bool TUdpRotor::Configure(const TUdpRotorSettings& s)
{
    if (s == fSettings && (fSocket.state() == QAbstractSocket::BoundState || !s.enabled()))
        return true;
    fSettings = s;
    fSocket.close();
    fLoggerAt = -1;
    const QString what = s.section == QLatin1String("N1MM") ? QStringLiteral("N1MM rotor messages")
                                                            : QStringLiteral("PstRotator commands");
    if (!s.enabled()) {
        fStatus = QStringLiteral("%1: off ([%2] Port)").arg(what, s.section);
        return true;
    }
    const QHostAddress at = listenAddress(s);
    if (!fSocket.bind(at, static_cast<quint16>(s.port))) {
        fStatus = QStringLiteral("%1: not listening on %2 port %3: %4")
                      .arg(what, at.toString())
                      .arg(s.port)
                      .arg(fSocket.errorString());
        return false;
    }
    fStatus = QStringLiteral("%1 on %2 port %3 (from loopback%4), answers to port %5")
                  .arg(what, at.toString())
                  .arg(s.port)
                  .arg(s.allow.isEmpty() ? QString() : QStringLiteral(" and ") + s.allow)
                  .arg(s.answerPort);
    return true;
}

void TUdpRotor::refuse(const QHostAddress& from, const QString& why)
{
    long unsaid = 0;
    const QString line = QStringLiteral("[%1] %2: %3").arg(fSettings.section, from.toString(), why);
    if (fLog.Take((fSettings.section + why).toStdString(), fClock.elapsed(), unsaid))
        qCWarning(lcUdp, "%s; nothing moves%s", qPrintable(line),
                  unsaid
                      ? qPrintable(QStringLiteral(" (%1 more so in the minute before)").arg(unsaid))
                      : "");
}

void TUdpRotor::readDatagrams()
{
    const TClientFilter filter = TClientFilter::Parse(fSettings.allow);
    while (fSocket.hasPendingDatagrams()) {
        // One more byte than the largest taken tells a datagram too long.
        const QNetworkDatagram d =
            fSocket.receiveDatagram(static_cast<qint64>(kt90::kLargestRotorDatagram) + 1);
        const QHostAddress from = d.senderAddress();
        if (!filter.Allows(from)) {
            refuse(from, QStringLiteral("a sender beyond loopback and Allow"));
            continue;
        }
        if (d.data().size() > static_cast<qsizetype>(kt90::kLargestRotorDatagram)) {
            refuse(
                from,
                QStringLiteral("a datagram longer than %1 bytes").arg(kt90::kLargestRotorDatagram));
            continue;
        }
        if (fSettings.section == QLatin1String("N1MM"))
            n1mm(d.data(), from);
        else
            pst(d.data(), from);
    }
}

void TUdpRotor::answer(const QHostAddress& to, const std::string& text)
{
    fSocket.writeDatagram(text.data(), static_cast<qint64>(text.size()), to,
                          static_cast<quint16>(fSettings.answerPort));
}

void TUdpRotor::n1mm(const QByteArray& datagram, const QHostAddress& from)
{
    std::string why;
    const auto m = kt90::ParseN1mm(datagram.toStdString(), why);
    if (!m) {
        refuse(from, QString::fromStdString(why));
        return;
    }
    const QString by = QStringLiteral("N1MM ") + from.toString();
    const QJsonObject s = fState();
    if (m->stop) {
        emit command({{"cmd", "stop"}}, by);
    } else {
        const QJsonValue az = s.value("az"), el = s.value("el");
        if (!az.isDouble() || !el.isDouble()) {
            refuse(from, QStringLiteral("No reply from KT90: the position was not sent"));
            return;
        }
        // The elevation stays; a bidirectional antenna takes the nearer end.
        emit command({{"cmd", "goto"},
                      {"az", kt90::N1mmRotorAzimuth(*m, az.toDouble())},
                      {"el", el.toDouble()}},
                     by);
    }
    fLogger = from;
    fRotor = m->rotor;
    fLoggerAt = fClock.elapsed();
    fHeading = -1;
    sendHeading();
}

void TUdpRotor::sendHeading()
{
    const QJsonValue az = fState().value("az");
    if (!az.isDouble())
        return;
    const double heading = kt90::FoldAzimuth(az.toDouble(), false);
    fHeading = heading;
    fHeadingAt = fClock.elapsed();
    answer(fLogger, kt90::N1mmHeading(fRotor, heading));
}

void TUdpRotor::StateChanged()
{
    if (fLoggerAt < 0 || fClock.elapsed() - fLoggerAt > kLoggerMs ||
        fClock.elapsed() - fHeadingAt < kHeadingMs)
        return;
    const QJsonValue az = fState().value("az");
    if (az.isDouble() && std::fabs(std::remainder(az.toDouble() - fHeading, 360.0)) >= 0.05)
        sendHeading();
}

void TUdpRotor::pst(const QByteArray& datagram, const QHostAddress& from)
{
    std::string why;
    const auto m = kt90::ParsePst(datagram.toStdString(), why);
    if (!m) {
        refuse(from, QString::fromStdString(why));
        return;
    }
    const QString by = QStringLiteral("PstRotator ") + from.toString();
    const QJsonObject s = fState();
    if (m->askAzimuth || m->askElevation) {
        const QJsonValue v = s.value(m->askAzimuth ? "az" : "el");
        // Never a number the controller did not give.
        // An azimuth of the overlap is told as the compass has it.
        if (v.isDouble() && s.value("current").toBool())
            answer(from, kt90::PstAnswer(m->askAzimuth, m->askAzimuth
                                                            ? kt90::FoldAzimuth(v.toDouble(), false)
                                                            : v.toDouble()));
        return;
    }
    if (m->stop || m->park) {
        emit command({{"cmd", m->stop ? "stop" : "park"}}, by);
        return;
    }
    // One axis moves; the other stays where it was sent, else where it is.
    const QJsonObject target = s.value("target").toObject();
    const auto keep = [&](const char* axis) {
        return target.contains(QLatin1String(axis)) ? target.value(QLatin1String(axis))
                                                    : s.value(QLatin1String(axis));
    };
    const QJsonValue az = m->azimuth ? QJsonValue(*m->azimuth) : keep("az");
    const QJsonValue el = m->elevation ? QJsonValue(*m->elevation) : keep("el");
    if (!az.isDouble() || !el.isDouble()) {
        refuse(from, QStringLiteral("No reply from KT90: the position was not sent"));
        return;
    }
    emit command({{"cmd", "goto"}, {"az", az.toDouble()}, {"el", el.toDouble()}}, by);
}

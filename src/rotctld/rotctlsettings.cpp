// SPDX-License-Identifier: GPL-3.0-or-later
// The rotator server's settings: section [Rotctld], the client networks it
// lets in, and where it listens.
#include "rotctld/rotctlserver.h"

#include "core/settingsfile.h"
#include "core/settingskeys.h"

#include <QHostAddress>

TRotctlSettings TRotctlSettings::Read(const QString& iniPath)
{
    return Read(kt90::SettingsFile(iniPath.toStdString()).Document());
}

TRotctlSettings TRotctlSettings::Read(const kt90::IniDocument& ini)
{
    namespace settings = kt90::settings;
    namespace k = settings::keys;
    TRotctlSettings s;
    s.enabled = settings::Boolean(ini, k::RotctldEnabled);
    s.bind = QString::fromStdString(settings::Text(ini, k::RotctldBind));
    s.port = static_cast<quint16>(settings::Integer(ini, k::RotctldPort));
    s.parkAzimuth = settings::Decimal(ini, k::ParkAzimuth);
    s.parkElevation = settings::Decimal(ini, k::ParkElevation);
    s.allow = QString::fromStdString(settings::Text(ini, k::RotctldAllow));
    s.stopMovesOfLeavers = settings::Boolean(ini, k::StopLeavers);
    s.useOverlap = settings::Boolean(ini, k::UseOverlap);
    return s;
}

TClientFilter TClientFilter::Parse(const QString& list, QStringList* bad)
{
    TClientFilter f;
    const auto refuse = [bad](const QString& why) {
        if (bad)
            bad->append(why);
    };
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = item.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype slash = entry.indexOf(QLatin1Char('/'));
        const QHostAddress address(slash < 0 ? entry : entry.left(slash));
        if (address.isNull()) {
            refuse(entry + QStringLiteral(": not an address"));
            continue;
        }
        const int bits = address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        bool ok = slash < 0;
        const int prefix = slash < 0 ? bits : entry.mid(slash + 1).toInt(&ok, 10);
        if (!ok || prefix < 0 || prefix > bits) {
            refuse(entry + QStringLiteral(": not a prefix length of 0..%1").arg(bits));
            continue;
        }
        // 127.0.0.2/8 is a typing error for one address or for a network;
        // either guess would let in whom the operator did not mean.
        const auto net = QHostAddress::parseSubnet(address.toString() + QLatin1Char('/') +
                                                   QString::number(prefix));
        if (net.first.isNull() || net.first != address) {
            refuse(entry + QStringLiteral(": host bits set (the network is %1/%2)")
                               .arg(net.first.toString())
                               .arg(prefix));
            continue;
        }
        f.fNetworks.push_back(net);
    }
    return f;
}

QStringList TClientFilter::Refusals(const QString& section, const QString& list)
{
    QStringList bad, out;
    Parse(list, &bad);
    for (const QString& why : bad)
        out << QStringLiteral("[%1] Allow: %2").arg(section, why);
    return out;
}

bool TClientFilter::Allows(const QHostAddress& peer) const
{
    // An IPv4 peer on a dual-stack socket comes as ::ffff:a.b.c.d.
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    const QHostAddress p = v4 ? QHostAddress(ip4) : peer;
    if (p.isLoopback())
        return true;
    for (const auto& [network, prefix] : fNetworks)
        if (p.isInSubnet(network, prefix))
            return true;
    return false;
}

QHostAddress BindAddress(const QString& text)
{
    // (Qt's "::" alone would be IPv6 only.)
    const QString bind = text.trimmed();
    if (bind.isEmpty() || bind == QLatin1String("::") || bind == QLatin1String("*"))
        return QHostAddress(QHostAddress::Any);
    if (!bind.compare(QLatin1String("localhost"), Qt::CaseInsensitive))
        return QHostAddress(QHostAddress::LocalHost);
    const QHostAddress a(bind);
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    return v4 && a.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(ip4) : a;
}

QHostAddress ListenAddress(const QString& bind, const TClientFilter& filter)
{
    // Beyond this computer only those named may steer the antenna.
    const QHostAddress address = BindAddress(bind);
    return !address.isNull() && !address.isLoopback() && !filter.Open()
               ? QHostAddress(QHostAddress::LocalHost)
               : address;
}

QHostAddress TRotctlSettings::ListenAddress(const TClientFilter& filter) const
{
    return ::ListenAddress(bind, filter);
}

QStringList TRotctlSettings::Refusals() const
{
    if (!enabled)
        return {};
    QStringList out = TClientFilter::Refusals(QStringLiteral("Rotctld"), allow);
    if (BindAddress(bind).isNull())
        out << QStringLiteral("[Rotctld] Bind: \"%1\" is no address").arg(bind);
    return out;
}

QStringList TRotctlSettings::Warnings() const
{
    QStringList out;
    if (!enabled || !Refusals().isEmpty())
        return out;
    if (ListenAddress(TClientFilter::Parse(allow)) != BindAddress(bind))
        out << QStringLiteral("[Rotctld] Bind: %1 needs Allow (the client networks); the server "
                              "listens on loopback")
                   .arg(bind);
    return out;
}

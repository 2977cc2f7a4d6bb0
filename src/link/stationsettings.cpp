// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/stationsettings.h"

#include "core/kt90utils.h"
#include "core/settingsfile.h"
#include "core/trackerline.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <unistd.h>

namespace kt90::options {

int MenuInterval(long ms)
{
    return static_cast<int>(std::clamp(ms, keys::Pooling.low, keys::Pooling.high));
}

int CaptionNumber(const QString& caption, int fallback)
{
    bool ok = false;
    const int v = QString(caption).remove(QLatin1Char(' ')).toInt(&ok, 10);
    return ok ? v : fallback;
}

} // namespace kt90::options

QString UserSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/norvakKT90dde/norvakKT90dde.ini");
}

QString PanelSettingsPath(const QString& programDir, bool programDirWritable)
{
    // The folder, not the file: a file is replaced through a temporary one
    // beside it. An installed copy is never portable, also for root, who
    // may write anywhere.
    const bool installed = programDir.startsWith(QLatin1String("/usr/")) ||
                           programDir == QLatin1String("/bin") ||
                           programDir == QLatin1String("/sbin");
    return programDirWritable && !installed ? programDir + QStringLiteral("/norvakKT90dde.ini")
                                            : UserSettingsPath();
}

QString PanelSettingsPath(const QString& programDir)
{
    return PanelSettingsPath(programDir,
                             ::access(QFile::encodeName(programDir).constData(), W_OK) == 0);
}

QString kt90::options::SettingsText(const std::string& bytes)
{
    const auto n = static_cast<qsizetype>(bytes.size());
    return kt90::IsUtf8(bytes) ? QString::fromUtf8(bytes.data(), n)
                               : QString::fromLatin1(bytes.data(), n);
}

int TStationSettings::Default(const kt90::settings::Key& key)
{
    return static_cast<int>(kt90::settings::Integer(kt90::IniDocument(), key));
}

TStationSettings TStationSettings::Read(const QString& iniPath)
{
    return Read(kt90::SettingsFile(iniPath.toStdString()).Document());
}

TStationSettings TStationSettings::Read(const kt90::IniDocument& ini)
{
    namespace k = kt90::settings::keys;
    namespace settings = kt90::settings;
    TStationSettings s;
    s.serial = QString::fromStdString(settings::Text(ini, k::ConnectVia)).toUpper() !=
               QLatin1String(k::ConnectVia.choices[1]);
    s.port = kt90::options::SettingsText(settings::Text(ini, k::SelectedPort));
    const int rate = settings::Rate(ini);
    s.baud = rate ? rate : settings::RateOfIndex(settings::Integer(ini, k::BaudrateIndex));
    s.host = QString::fromStdString(settings::Text(ini, k::HostIp));
    s.hostPort = static_cast<quint16>(settings::Integer(ini, k::HostPort));
    s.pooling = static_cast<int>(settings::Integer(ini, k::Pooling));
    s.timeout = static_cast<int>(settings::Integer(ini, k::Timeout));
    s.reconnectSeconds = static_cast<int>(settings::Integer(ini, k::Reconnect));
    return s;
}

QStringList TStationSettings::Problems() const
{
    QStringList out;
    if (serial && port.trimmed().isEmpty())
        out << QStringLiteral("no serial port: [Options] Selected port is empty (set it, give "
                              "--serial DEVICE, or Connect via=ETH (RJ45) for TCP)");
    const QString h = host.trimmed();
    if (!serial && (h.isEmpty() || h == QLatin1String("0.0.0.0")))
        out << QStringLiteral("no controller host: [Options] HOST IP is %1 (set it, or give "
                              "--tcp HOST[:PORT])")
                   .arg(h.isEmpty() ? QStringLiteral("empty") : h);
    return out;
}

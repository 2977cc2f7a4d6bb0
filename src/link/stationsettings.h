// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The link's part of the settings file, section "Options": the keys the
// options page writes, and the same settings read without a window (the
// headless station).

#include <QString>
#include <QStringList>

#include <string>

#include "core/settingskeys.h"

namespace kt90::options {

namespace keys = kt90::settings::keys;
inline const char* const kSection = keys::Pooling.section;
inline const char* const kBaudrateIndex = keys::BaudrateIndex.name;
inline const char* const kPooling = keys::Pooling.name;
inline const char* const kTimeout = keys::Timeout.name;
inline const char* const kSelectedPort = keys::SelectedPort.name;
inline const char* const kConnectVia = keys::ConnectVia.name;
inline const char* const kHostIp = keys::HostIp.name;
inline const char* const kHostPort = keys::HostPort.name;
inline const char* const kShowPower = keys::ShowPower.name;
inline const char* const kReconnect = keys::Reconnect.name;
inline const char* const kViaCom = keys::ConnectVia.choices[0];
inline const char* const kViaEth = keys::ConnectVia.choices[1];

// The poll interval and the reply time-out menus span the keys' range; a
// hand-edited value outside is taken as the nearest (0 would flood the
// controller with polls, a negative time-out never end a wait).
int MenuInterval(long ms);

// A caption such as "9 600" or "1 000" as the number it shows (spaces
// between the thousands), or fallback.
int CaptionNumber(const QString& caption, int fallback);

// A text of the settings file: UTF-8 where its bytes are UTF-8, else the
// 8-bit text it is (a port name written by another program), character for
// byte.
QString SettingsText(const std::string& bytes);

} // namespace kt90::options

// The settings file of a user: $XDG_CONFIG_HOME/norvakKT90dde/norvakKT90dde.ini.
QString UserSettingsPath();
// The panel's: beside the program when its folder may be written and is not
// where packages install programs (a copy carried on a stick keeps its
// settings with it), else the user's.
QString PanelSettingsPath(const QString& programDir);
QString PanelSettingsPath(const QString& programDir, bool programDirWritable);

// The link settings of a settings file.
struct TStationSettings {
    bool serial = true;
    QString port; // the selected serial port
    int baud = 9600;
    QString host;
    quint16 hostPort = 23;
    int pooling = Default(kt90::settings::keys::Pooling);
    int timeout = Default(kt90::settings::keys::Timeout);
    int reconnectSeconds = 0;

    static TStationSettings Read(const QString& iniPath);
    static TStationSettings Read(const kt90::IniDocument& ini);
    static int Default(const kt90::settings::Key& key);
    // What keeps these settings from reaching a controller (no port, no
    // host), each said as the file or the command line would mend it.
    QStringList Problems() const;
};

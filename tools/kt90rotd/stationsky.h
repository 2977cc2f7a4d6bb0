// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What kt90rotd knows of the sky: its place and the element sets of its
// files, read at the start, at SIGHUP and when a fetched file arrives.

#include "core/inifile.h"
#include "sky/skysettings.h"
#include "station/skytracker.h"

#include <QString>
#include <QStringList>

#include <optional>

struct StationSky {
    kt90::sky::SkySettings settings;
    kt90::sky::Catalogue catalogue;

    // The settings of `ini` and the sets of their files; what cannot be
    // taken goes to `warnings` ("FILE:LINE: ...").
    static StationSky Read(const kt90::IniDocument& ini, const QString& settingsPath,
                           const QString& presetsPath, QStringList& warnings);
    // The files again (a fetched one has arrived); their problems returned.
    QStringList ReadSets();
    // Whether the file says anything of the sky (else the log is quiet of it).
    bool Configured() const
    {
        return settings.observer || !settings.elementFiles.empty() || !settings.problems.empty();
    }
    // What the station's own following takes, the park position the
    // server's, the motors' speeds as set, else as measured, else 6°/s.
    TrackSettings Tracking(double parkAz, double parkEl, std::optional<double> azMeasured,
                           std::optional<double> elMeasured) const;
    // What --check and the log say: "the station at ...; 12 element sets
    // from 2 files; ...".
    QString Summary() const;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the station's following shows an operator: the next passes of the
// list with the mode each is planned in, and the current pass as a sky
// plot draws it (the target's track, the antenna's planned and actual
// paths, as directions in the sky).

#include "core/passplanner.h"
#include "sky/elements.h"
#include "sky/observer.h"
#include "sky/passes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// "flip" (the elevation motor passes 90°), "overlap" (the azimuth motor
// beyond 0 … 360°) or "normal".
QString PlanMode(const kt90::PassPlan& plan);

// A satellite's directions a second apart from `from` to `to` (stopping
// where the orbit model gives up).
std::vector<kt90::SkyDirection> SatelliteTrack(const kt90::sky::Elements& set,
                                               const kt90::sky::Observer& at, double from,
                                               double to);

struct UpcomingPass {
    std::string name; // "KT-A (90001)", "the Moon"
    kt90::sky::Pass pass;
    const kt90::sky::Elements* set = nullptr; // none: the Moon or the Sun
    QString mode;                             // once planned; empty for a body
};

// The passes of the list's targets from `now` within a day, by their rise,
// at most `count`.
std::vector<UpcomingPass> NextPasses(const std::vector<std::string>& follow,
                                     const std::vector<kt90::sky::Elements>& sets,
                                     const kt90::sky::Observer& at, double now, double minElevation,
                                     const kt90::HorizonMask* horizon, std::size_t count);

// [[az, el], ...] in tenths of a degree.
QJsonArray DirectionsJson(const std::vector<kt90::SkyDirection>& directions);
QJsonObject PassJson(const UpcomingPass& p);

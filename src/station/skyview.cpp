// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/skyview.h"

#include "sky/bodies.h"
#include "sky/look.h"
#include "sky/skytime.h"

#include <algorithm>
#include <cmath>

using namespace kt90::sky;

QString PlanMode(const kt90::PassPlan& plan)
{
    if (plan.flipped)
        return QStringLiteral("flip");
    const bool overlap = std::any_of(plan.poses.begin(), plan.poses.end(), [](const auto& p) {
        return p.pose.az < 0 || p.pose.az >= 360;
    });
    return overlap ? QStringLiteral("overlap") : QStringLiteral("normal");
}

std::vector<kt90::SkyDirection> SatelliteTrack(const Elements& set, const Observer& at, double from,
                                               double to)
{
    std::vector<kt90::SkyDirection> track;
    const Orbit orbit(set);
    for (double t = from; t <= to; t += 1.0) {
        OrbitError error;
        const Look l = SatelliteLook(orbit, at, t, error);
        if (error != OrbitError::None)
            break;
        track.push_back({l.azimuth, l.elevation});
    }
    return track;
}

std::vector<UpcomingPass> NextPasses(const std::vector<std::string>& follow,
                                     const std::vector<Elements>& sets, const Observer& at,
                                     double now, double minElevation,
                                     const kt90::HorizonMask* horizon, std::size_t count)
{
    constexpr double kDay = 24 * 3600.0;
    std::vector<UpcomingPass> all;
    for (const std::string& target : follow) {
        const std::optional<Body> body = BodyNamed(target);
        std::string why;
        const Elements* e = body ? nullptr : FindSet(sets, target, why);
        if (!body && !e)
            continue;
        const PassList list =
            body ? BodyPasses(*body, at, now, now + kDay, minElevation, horizon)
                 : SatellitePasses(Orbit(*e), at, now, now + kDay, minElevation, horizon);
        for (const Pass& p : list.passes) {
            UpcomingPass u;
            u.name = body ? std::string("the ") + Name(*body)
                          : (e->name.empty() ? std::to_string(e->catalog) : e->name) + " (" +
                                std::to_string(e->catalog) + ")";
            u.pass = p;
            u.set = e;
            all.push_back(std::move(u));
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const UpcomingPass& a, const UpcomingPass& b) {
        return a.pass.aos < b.pass.aos;
    });
    if (all.size() > count)
        all.resize(count);
    return all;
}

QJsonArray DirectionsJson(const std::vector<kt90::SkyDirection>& directions)
{
    QJsonArray a;
    for (const kt90::SkyDirection& d : directions)
        a.append(QJsonArray{std::round(d.azimuth * 10) / 10, std::round(d.elevation * 10) / 10});
    return a;
}

QJsonObject PassJson(const UpcomingPass& p)
{
    const auto deg = [](double v) { return std::round(v * 10) / 10; };
    QJsonObject o{{"name", QString::fromStdString(p.name)},
                  {"aos", QString::fromStdString(IsoText(p.pass.aos))},
                  {"los", QString::fromStdString(IsoText(p.pass.los))},
                  {"maxEl", deg(p.pass.maxElevation)},
                  {"aosAz", deg(p.pass.aosAzimuth)},
                  {"losAz", deg(p.pass.losAzimuth)}};
    if (!p.mode.isEmpty())
        o.insert("mode", p.mode);
    return o;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Following passes three ways, on the controller's own terms: motors that
// turn toward their set position at 6°/s (as the simulator's), limits
// -180 ... 540° and -15 ... 195°, a set position each second for the
// moment a second ahead, the antenna parked at 0°, 0° two minutes before
// AOS. The three: a client without planning (its azimuth 0 ... 360 as
// given, Use overlap=0), the nearest equivalent within the limits (Use
// overlap=1, the rotator server's planner), and the pass planner.
// 100 passes of the benchmark's 200 sets over a week at 52° N 5° E: every
// pass culminating at 88° or more, and every pass crossing north, up to 20
// each, the rest in time order; beside them, the week's passes culminating
// between 82 and 88°. Per way: the seconds from AOS to LOS
// pointing more than 1° and 2° off, the median error, the motors' travel,
// the passes flipped.
// Usage: bench_tracking ELEMENT_FILE
#include "core/passplanner.h"
#include "core/pointingplanner.h"
#include "sky/passes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

using namespace kt90;
using namespace kt90::sky;

namespace {

constexpr double kSpeed = 6.0;
constexpr double kPark = 120.0; // seconds before AOS
const MotorRanges kMotors{-180, 540, -15, 195, kSpeed, kSpeed};

struct Chosen {
    const Orbit* orbit;
    Pass pass;
    std::vector<SkyDirection> track; // AOS ... LOS, a second apart
    bool high = false, north = false;
};

struct Figures {
    int seconds = 0, above1 = 0, above2 = 0, passesAbove2 = 0, flipped = 0;
    double travel = 0;
    std::vector<double> errors;
};

// The motors turned toward `target` for a second, in tenths.
void drive(Pose& at, const Pose& target)
{
    for (int i = 0; i < 10; ++i) {
        at.az += std::clamp(target.az - at.az, -kSpeed / 10, kSpeed / 10);
        at.el += std::clamp(target.el - at.el, -kSpeed / 10, kSpeed / 10);
    }
}

enum class Way { Unplanned, Nearest, Planner };

void follow(const Chosen& c, Way way, Figures& f)
{
    Pose at{0, 0};
    const std::size_t n = c.track.size();
    std::vector<Pose> commands(n);
    if (way == Way::Planner) {
        const PassPlan plan = PlanPass(c.track, kMotors, HorizonMask(), at, kPark);
        for (std::size_t i = 0; i < n; ++i)
            commands[i] = plan.poses[i].pose;
    } else {
        AzimuthPlanner planner;
        for (std::size_t i = 0; i < n; ++i) {
            const SkyDirection& d = c.track[i];
            double az = d.azimuth;
            if (way == Way::Nearest)
                az = planner
                         .Plan(az, kMotors.azLow, kMotors.azHigh, static_cast<long long>(i) * 1000)
                         .value_or(az);
            planner.Sent(az, static_cast<long long>(i) * 1000);
            commands[i] = {az, d.elevation};
        }
    }
    // Two minutes before AOS the first command; then each second the next
    // second's.
    for (int s = 0; s < static_cast<int>(kPark); ++s) {
        const Pose before = at;
        drive(at, commands[0]);
        f.travel += std::fabs(at.az - before.az) + std::fabs(at.el - before.el);
    }
    bool flipped = false, above2 = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Pose before = at;
        drive(at, commands[std::min(i + 1, n - 1)]);
        f.travel += std::fabs(at.az - before.az) + std::fabs(at.el - before.el);
        const double error = Separation(PointedAt(at), c.track[std::min(i + 1, n - 1)]);
        f.errors.push_back(error);
        f.above1 += error > 1;
        f.above2 += error > 2;
        above2 = above2 || error > 2;
        flipped = flipped || at.el > 90;
        ++f.seconds;
    }
    f.passesAbove2 += above2;
    f.flipped += flipped;
}

void row(const char* way, Figures f)
{
    std::sort(f.errors.begin(), f.errors.end());
    std::printf("| %s | %d | %d (%.2f %%) | %d | %d | %.3f | %.0f | %d |\n", way, f.seconds,
                f.above1, 100.0 * f.above1 / std::max(f.seconds, 1), f.above2, f.passesAbove2,
                f.errors.empty() ? 0.0 : f.errors[f.errors.size() / 2], f.travel, f.flipped);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_tracking ELEMENT_FILE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Orbit> orbits;
    for (const Elements& e : ReadElements(text.str()).sets)
        if (e.meanMotion > 2 * M_PI / 225) // low orbits: passes of minutes
            orbits.emplace_back(e);
    const Observer station{52.0, 5.0, 0};
    std::vector<Chosen> all;
    for (const Orbit& o : orbits) {
        const Utc epoch = o.EpochUtc();
        for (const Pass& p : SatellitePasses(o, station, epoch, epoch + 7 * 86400.0).passes) {
            if (p.upAtStart || p.upAtEnd || p.los - p.aos < 60)
                continue;
            Chosen c{&o, p, {}, p.maxElevation >= 88, false};
            for (Utc t = p.aos; t <= p.los; t += 1) {
                OrbitError error;
                const Look l = SatelliteLook(o, station, t, error);
                if (!c.track.empty() && std::fabs(l.azimuth - c.track.back().azimuth) > 180)
                    c.north = true;
                c.track.push_back({l.azimuth, l.elevation});
            }
            all.push_back(std::move(c));
        }
    }
    std::sort(all.begin(), all.end(),
              [](const Chosen& a, const Chosen& b) { return a.pass.aos < b.pass.aos; });
    std::vector<const Chosen*> chosen;
    int high = 0, north = 0;
    for (const Chosen& c : all)
        if ((c.high && high < 20) || (c.north && !c.high && north < 20)) {
            chosen.push_back(&c);
            high += c.high;
            north += c.north && !c.high;
        }
    for (const Chosen& c : all)
        if (chosen.size() < 100 && !c.high && !c.north)
            chosen.push_back(&c);
    std::printf("%zu passes: %d culminating at 88° or more, %d more crossing north\n\n",
                chosen.size(), high, north);
    const char* header = "| way | seconds AOS to LOS | above 1° | above 2° | passes with a second "
                         "above 2° | median error (°) | travel (°) | passes flipped |\n"
                         "|---|---|---|---|---|---|---|---|\n";
    // Beside the hundred: the week's passes culminating between 82 and
    // 88°, where the azimuth would have to turn faster than the motor and
    // the satellite passes too far from the zenith for a flip.
    std::vector<const Chosen*> steep;
    for (const Chosen& c : all)
        if (c.pass.maxElevation >= 82 && c.pass.maxElevation < 88)
            steep.push_back(&c);
    const std::pair<const char*, std::vector<const Chosen*>> groups[] = {
        {"", chosen},
        {"\nOf them, the passes culminating at 88° or more:\n\n", {}},
        {"\nNot among them: every pass of the week culminating between 82 and 88°:\n\n", steep}};
    for (const auto& [title, group] : groups) {
        std::vector<const Chosen*> passes = group;
        if (passes.empty())
            for (const Chosen* c : chosen)
                if (c->high)
                    passes.push_back(c);
        std::printf("%s%s", title, header);
        for (const auto& [name, way] :
             {std::pair{"no planning (Use overlap=0)", Way::Unplanned},
              std::pair{"nearest equivalent (Use overlap=1)", Way::Nearest},
              std::pair{"pass planner", Way::Planner}}) {
            Figures f;
            for (const Chosen* c : passes)
                follow(*c, way, f);
            row(name, f);
        }
    }
    return 0;
}

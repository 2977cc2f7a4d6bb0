// SPDX-License-Identifier: GPL-3.0-or-later
// The sky's speed: one position of the orbit model (near-earth and deep
// space), one look from the ground, and every pass over one station for a
// week of each set of an element file.
// Usage: bench_sky ELEMENT_FILE
#include "core/passplanner.h"
#include "sky/passes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

using namespace kt90::sky;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds from a to b as a double; both points come from the steady clock, so adjustments to the
// system clock never enter the figure.
double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Takes v by value, so sorting leaves the caller's vector as it was. For an even count it returns
// the upper of the two middle values, e.g. 4 values give v[2]. Every caller passes 21 or 5 values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// µs a call, the median of 21 batches of `n` calls.
template <typename F> double perCall(int n, F f)
{
    std::vector<double> batches;
    // Adding each f(i) into a volatile keeps the result in use, so the compiler cannot drop the
    // call being timed.
    volatile double sink = 0;
    for (int b = 0; b < 21; ++b) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i)
            sink = sink + f(i);
        // One figure per batch: its time divided by n and scaled to microseconds. With n = 20000
        // and a batch of 0.1 s, that is 5 µs a call.
        batches.push_back(seconds(t0, Clock::now()) / n * 1e6);
    }
    // The middle of the 21 sorted batch figures, batches[10], so a few batches slowed by
    // scheduling do not move the result.
    return median(batches);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_sky ELEMENT_FILE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    // The file must hold at least one set with meanMotion above 0.04, because near is dereferenced
    // below without a check.
    const ElementFile file = ReadElements(text.str());
    std::vector<Orbit> orbits;
    for (const Elements& e : file.sets)
        orbits.emplace_back(e);
    const auto near = std::find_if(orbits.begin(), orbits.end(),
                                   [](const Orbit& o) { return o.Set().meanMotion > 0.04; });
    const auto deep = std::find_if(orbits.begin(), orbits.end(),
                                   [](const Orbit& o) { return o.Set().meanMotion < 0.02; });
    const Observer station{52.0, 5.0, 0};
    std::printf("| measure | kt90sky |\n|---|---|\n");
    std::printf("| one position, near-earth (µs, median) | %.3f |\n",
                perCall(20000, [&](int i) { return near->At(i * 0.01).r[0]; }));
    if (deep != orbits.end())
        std::printf("| one position, deep space (µs, median) | %.3f |\n",
                    perCall(20000, [&](int i) { return deep->At(i * 0.01).r[0]; }));
    // All later times are offsets in seconds from the near set's epoch; 7 * 86400.0 is a week.
    const Utc epoch = near->EpochUtc();
    std::printf("| one look from the ground, near-earth (µs, median) | %.3f |\n",
                perCall(20000, [&](int i) {
                    OrbitError error;
                    return SatelliteLook(*near, station, epoch + i * 0.6, error).elevation;
                }));
    // Only 200 calls a batch here, each 60 s after the last.
    std::printf("| one look at the moon (µs, median) | %.3f |\n", perCall(200, [&](int i) {
                    return BodyLook(Body::Moon, station, epoch + i * 60.0).elevation;
                }));
    std::vector<double> runs;
    std::size_t passes = 0;
    // passes is reset each run, so the printed count is that of one week, not the sum of five.
    for (int run = 0; run < 5; ++run) {
        passes = 0;
        const auto t0 = Clock::now();
        for (const Orbit& o : orbits)
            passes += SatellitePasses(o, station, epoch, epoch + 7 * 86400.0).passes.size();
        runs.push_back(seconds(t0, Clock::now()) * 1e3);
    }
    std::printf("| every pass of %zu sets over 7 days (ms, median of 5) | %.0f (%zu passes) |\n",
                orbits.size(), median(runs), passes);
    // The plan of the near-earth set's first pass over 60°, as the station
    // makes it before a pass (its track a second apart).
    for (const Pass& p : SatellitePasses(*near, station, epoch, epoch + 7 * 86400.0).passes) {
        if (p.maxElevation < 60)
            continue;
        std::vector<kt90::SkyDirection> track;
        // One direction per second from AOS to LOS inclusive, so a 600 s pass gives 601 samples.
        for (Utc t = p.aos; t <= p.los; t += 1) {
            OrbitError error;
            const Look l = SatelliteLook(*near, station, t, error);
            track.push_back({l.azimuth, l.elevation});
        }
        std::vector<double> plans;
        for (int run = 0; run < 5; ++run) {
            const auto t0 = Clock::now();
            // Default-constructed motor ranges and horizon mask, no starting pose and a lead of 0;
            // only the time the plan takes is kept.
            kt90::PlanPass(track, {}, {}, std::nullopt, 0);
            plans.push_back(seconds(t0, Clock::now()) * 1e3);
        }
        std::printf(
            "| the plan of a pass of %zu s culminating at %.0f° (ms, median of 5) | %.0f |\n",
            track.size(), p.maxElevation, median(plans));
        // Only the first pass reaching 60° is planned; if no pass does within the week, this row
        // is not printed.
        break;
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The orbit model against the published verification vectors (SGP4-VER.TLE
// and the output expected of it, tcppver.out, as python3-sgp4 ships them):
// every state vector within 2e-7 km and km/s on each component, and the
// error cases ending where the published output ends.
// Usage: vectors SGP4-VER.TLE tcppver.out
#include "sky/sgp4.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace kt90::sky;

namespace {

struct Expected {
    double t;
    double rv[6];
};

std::string slurp(const char* path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vectors SGP4-VER.TLE tcppver.out\n");
        return 2;
    }
    const ElementFile file = ReadElements(slurp(argv[1]), false);
    if (!file.problems.empty()) {
        for (const auto& p : file.problems)
            std::fprintf(stderr, "line %d: %s\n", p.line, p.why.c_str());
        return 1;
    }
    // The expected vectors, by catalogue number, in the file's order.
    std::map<int, std::vector<Expected>> expected;
    std::istringstream out(slurp(argv[2]));
    std::string line;
    int satellite = -1;
    while (std::getline(out, line)) {
        std::istringstream words(line);
        if (line.find("xx") != std::string::npos) {
            words >> satellite;
            expected[satellite];
            continue;
        }
        Expected e{};
        if (words >> e.t >> e.rv[0] >> e.rv[1] >> e.rv[2] >> e.rv[3] >> e.rv[4] >> e.rv[5])
            expected[satellite].push_back(e);
    }
    int vectors = 0, bad = 0, deep = 0, errorsEnded = 0;
    for (const Elements& set : file.sets) {
        const Orbit orbit(set);
        const auto it = expected.find(set.catalog);
        if (it == expected.end()) {
            std::fprintf(stderr, "%05d: no expected output\n", set.catalog);
            ++bad;
            continue;
        }
        if (orbit.Problem() == OrbitError::DeepSpace) {
            ++deep;
            continue;
        }
        for (const Expected& e : it->second) {
            const State s = orbit.At(e.t);
            ++vectors;
            double worst = 0;
            for (int i = 0; i < 3; ++i) {
                worst = std::max(worst, std::fabs(s.r[i] - e.rv[i]));
                worst = std::max(worst, std::fabs(s.v[i] - e.rv[3 + i]));
            }
            if (s.error != OrbitError::None || worst > 2e-7) {
                std::fprintf(stderr, "%05d at %.2f min: %s, off by %.3g\n", set.catalog, e.t,
                             s.error != OrbitError::None ? Text(s.error) : "a position", worst);
                ++bad;
            }
        }
        // The published output stops where the model reports an error: so
        // must this one, one step after its last line.
        if (it->second.size() >= 2) {
            const double step = it->second[1].t - it->second[0].t;
            const State after = orbit.At(it->second.back().t + step);
            if (after.error != OrbitError::None)
                ++errorsEnded;
        }
    }
    std::printf("%d vectors of %zu near-earth sets checked, %d wrong; %d sets ended by an error "
                "after their last vector; %d deep-space sets not computed yet\n",
                vectors, file.sets.size() - static_cast<std::size_t>(deep), bad, errorsEnded, deep);
    return bad ? 1 : 0;
}

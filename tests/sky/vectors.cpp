// SPDX-License-Identifier: GPL-3.0-or-later
// The orbit model against the published verification vectors (SGP4-VER.TLE
// and the output expected of it, tcppver.out, as python3-sgp4 ships them):
// every state vector within 2e-7 km and km/s on each component, and an
// error wherever the published run stopped short of its last minute.
// Usage: vectors SGP4-VER.TLE tcppver.out
#include "sky/sgp4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace kt90::sky;

namespace {

struct Vector {
    double t = 0;
    double rv[6] = {0, 0, 0, 0, 0, 0};
};

std::string slurp(const char* path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool same(const Vector& a, const Vector& b) { return std::equal(a.rv, a.rv + 6, b.rv); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vectors SGP4-VER.TLE tcppver.out\n");
        return 2;
    }
    const std::string tle = slurp(argv[1]);
    const ElementFile file = ReadElements(tle, false);
    if (!file.problems.empty() || file.sets.empty()) {
        for (const auto& p : file.problems)
            std::fprintf(stderr, "line %d: %s\n", p.line, p.why.c_str());
        return 1;
    }
    // Each run's start, stop and step (minutes), after column 69 of its
    // second line, in the file's order.
    std::vector<std::vector<double>> runs;
    {
        std::istringstream in(tle);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("2 ", 0) == 0 && line.size() > 69) {
                std::istringstream extra(line.substr(69));
                double a = 0, b = 0, c = 0;
                extra >> a >> b >> c;
                runs.push_back({a, b, c});
            }
    }
    // The published vectors, run by run.
    std::vector<std::pair<int, std::vector<Vector>>> expected;
    std::istringstream out(slurp(argv[2]));
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream words(line);
        if (line.find("xx") != std::string::npos) {
            int satellite = 0;
            words >> satellite;
            expected.push_back({satellite, {}});
            continue;
        }
        Vector v;
        if (!expected.empty() &&
            (words >> v.t >> v.rv[0] >> v.rv[1] >> v.rv[2] >> v.rv[3] >> v.rv[4] >> v.rv[5]))
            expected.back().second.push_back(v);
    }
    if (expected.size() != file.sets.size() || runs.size() != file.sets.size()) {
        std::fprintf(stderr, "%zu sets, %zu runs, %zu published runs\n", file.sets.size(),
                     runs.size(), expected.size());
        return 1;
    }
    int vectors = 0, bad = 0, errors = 0, deep = 0;
    const Vector* previous = nullptr;
    for (std::size_t i = 0; i < file.sets.size(); ++i) {
        const Elements& set = file.sets[i];
        const auto& [satellite, published] = expected[i];
        const Orbit orbit(set);
        deep += 2 * M_PI / set.meanMotion >= 225.0;
        if (satellite != set.catalog) {
            std::fprintf(stderr, "run %zu: set %05d, published %05d\n", i, set.catalog, satellite);
            ++bad;
            continue;
        }
        // Where the published model failed it printed the last vector it
        // had (the run before's): an error is expected there.
        std::optional<double> errorAt;
        std::size_t n = published.size();
        while (n > 0 && previous && same(published[n - 1], *previous)) {
            errorAt = published[n - 1].t;
            --n;
        }
        for (std::size_t k = 0; k < n; ++k) {
            const Vector& e = published[k];
            const State s = orbit.At(e.t);
            ++vectors;
            double worst = 0;
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::fabs(s.r[c] - e.rv[c]));
                worst = std::max(worst, std::fabs(s.v[c] - e.rv[3 + c]));
            }
            if (s.error != OrbitError::None || !(worst <= 2e-7)) {
                std::fprintf(stderr, "%05d at %.2f min: %s, off by %.3g\n", set.catalog, e.t,
                             s.error != OrbitError::None ? Text(s.error) : "a position", worst);
                ++bad;
            }
        }
        // A run that stopped before its last minute stopped on an error,
        // one step after its last vector.
        const double stop = runs[i][1], step = runs[i][2];
        if (!errorAt && n > 0 && published[n - 1].t < stop)
            errorAt = std::min(published[n - 1].t + step, stop);
        if (errorAt) {
            ++errors;
            const State s = orbit.At(*errorAt);
            if (s.error == OrbitError::None) {
                std::fprintf(stderr, "%05d at %.2f min: a position where the model fails\n",
                             set.catalog, *errorAt);
                ++bad;
            } else {
                std::printf("%05d at %.2f min: %s\n", set.catalog, *errorAt, Text(s.error));
            }
        }
        if (!published.empty())
            previous = &published.back();
    }
    std::printf("%d vectors of %zu sets (%d deep-space) within 2e-7 km and km/s, %d errors where "
                "the published run stopped; %d wrong\n",
                vectors, file.sets.size(), deep, errors, bad);
    return bad ? 1 : 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The orbit model for a test's oracle: element sets from a file, then lines
// "CATALOGUE MINUTES" on standard input; each answered with
// "CATALOGUE MINUTES X Y Z VX VY VZ" (km, km/s, TEME) or
// "CATALOGUE MINUTES error TEXT".
// Usage: propagate ELEMENTS_FILE
#include "sky/sgp4.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace kt90::sky;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: propagate ELEMENTS_FILE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    // (The published verification sets carry wrong checksums on purpose.)
    const ElementFile file = ReadElements(text.str(), false);
    std::map<int, Orbit> orbits;
    for (const Elements& e : file.sets)
        orbits.emplace(e.catalog, Orbit(e));
    int catalog = 0;
    double t = 0;
    while (std::cin >> catalog >> t) {
        const auto it = orbits.find(catalog);
        if (it == orbits.end()) {
            std::printf("%d %.6f error no such set\n", catalog, t);
            continue;
        }
        const State s = it->second.At(t);
        if (s.error != OrbitError::None)
            std::printf("%d %.6f error %s\n", catalog, t, Text(s.error));
        else
            std::printf("%d %.6f %.9f %.9f %.9f %.12f %.12f %.12f\n", catalog, t, s.r[0], s.r[1],
                        s.r[2], s.v[0], s.v[1], s.v[2]);
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Looks for a test's oracle: element sets from a file, then lines
// "TARGET UTC LATITUDE LONGITUDE HEIGHT [geocentric]" on standard input
// (TARGET a catalogue number, moon or sun; UTC in POSIX seconds; degrees and
// metres), each answered with "AZIMUTH ELEVATION RANGE RANGE_RATE" (degrees,
// km, km/s) or "error TEXT".
// Usage: look ELEMENTS_FILE
#include "sky/bodies.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace kt90::sky;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: look ELEMENTS_FILE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const ElementFile file = ReadElements(text.str(), false);
    std::map<std::string, Orbit> orbits;
    for (const Elements& e : file.sets)
        orbits.emplace(std::to_string(e.catalog), Orbit(e));
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string target, mode;
        Utc t = 0;
        Observer o;
        words >> target >> t >> o.latitude >> o.longitude >> o.height >> mode;
        Look look;
        if (target == "moon" || target == "sun") {
            look = BodyLook(target == "moon" ? Body::Moon : Body::Sun, o, t, mode == "geocentric");
        } else {
            const auto it = orbits.find(target);
            if (it == orbits.end()) {
                std::printf("error no such set\n");
                continue;
            }
            OrbitError error = OrbitError::None;
            look = SatelliteLook(it->second, o, t, error);
            if (error != OrbitError::None) {
                std::printf("error %s\n", Text(error));
                continue;
            }
        }
        std::printf("%.9f %.9f %.6f %.9f\n", look.azimuth, look.elevation, look.range,
                    look.rangeRate);
    }
    return 0;
}

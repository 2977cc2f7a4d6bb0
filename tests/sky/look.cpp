// SPDX-License-Identifier: GPL-3.0-or-later
// Looks for a test's oracle: element sets from a file, then lines
// "TARGET UTC LATITUDE LONGITUDE HEIGHT [geocentric|refracted]" on standard input
// (TARGET a catalogue number, moon or sun; UTC in POSIX seconds; degrees and
// metres), each answered with "AZIMUTH ELEVATION RANGE RANGE_RATE" (degrees,
// km, km/s) or "error TEXT"; and lines
// "passes TARGET FROM TO LATITUDE LONGITUDE HEIGHT MIN_ELEVATION", answered
// with a line "AOS TCA LOS AOS_AZ TCA_AZ LOS_AZ MAX_ELEVATION UP_AT_START
// UP_AT_END" a pass, then "end" or "error TEXT AT".
// Usage: look ELEMENTS_FILE
#include "sky/passes.h"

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
        words >> target;
        if (target == "passes") {
            Utc to = 0;
            double minimum = 0;
            words >> target >> t >> to >> o.latitude >> o.longitude >> o.height >> minimum;
            PassList list;
            if (target == "moon" || target == "sun") {
                list = BodyPasses(target == "moon" ? Body::Moon : Body::Sun, o, t, to, minimum);
            } else if (const auto it = orbits.find(target); it != orbits.end()) {
                list = SatellitePasses(it->second, o, t, to, minimum);
            }
            for (const Pass& p : list.passes)
                std::printf("%.4f %.4f %.4f %.6f %.6f %.6f %.6f %d %d\n", p.aos, p.tca, p.los,
                            p.aosAzimuth, p.tcaAzimuth, p.losAzimuth, p.maxElevation, p.upAtStart,
                            p.upAtEnd);
            if (list.error != OrbitError::None)
                std::printf("error %s %.3f\n", Text(list.error), list.errorAt);
            else
                std::printf("end\n");
            std::fflush(stdout);
            continue;
        }
        words >> t >> o.latitude >> o.longitude >> o.height >> mode;
        Look look;
        if (target == "moon" || target == "sun") {
            look = BodyLook(target == "moon" ? Body::Moon : Body::Sun, o, t, mode == "geocentric");
            if (mode == "refracted")
                look.elevation = Refracted(look.elevation);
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

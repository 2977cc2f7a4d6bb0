// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/observer.h"

#include <cctype>
#include <cmath>

namespace kt90::sky {

namespace {

constexpr double kWgs84Radius = 6378.137; // km
constexpr double kWgs84Flattening = 1.0 / 298.257223563;

// A locator's pairs: fields of 20° by 10° (A to R), squares of 2° by 1°
// (0 to 9), subsquares of 5' by 2.5' (a to x), extended squares of 30" by
// 15" (0 to 9).
struct Pair {
    char first;
    int count;
    double lonSize, latSize;
};
// Each pair splits the previous cell: 20° by 10° into 10 × 10, then 24 × 24, then 10 × 10.
constexpr Pair kPairs[] = {{'A', 18, 20.0, 10.0},
                           {'0', 10, 2.0, 1.0},
                           {'A', 24, 2.0 / 24, 1.0 / 24},
                           {'0', 10, 2.0 / 240, 1.0 / 240}};

} // namespace

std::optional<Observer> FromLocator(const std::string& locator)
{
    // Only 2, 3 or 4 pairs are accepted; any other length gives no observer.
    if (locator.size() != 4 && locator.size() != 6 && locator.size() != 8)
        return std::nullopt;
    // Values are added from the south-west corner of the grid.
    double lon = -180, lat = -90;
    const std::size_t pairs = locator.size() / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        const Pair& p = kPairs[i];
        int values[2];
        for (int k = 0; k < 2; ++k) {
            // Uppercasing lets subsquares be given in either case, since they are compared against
            // 'A'.
            const char c = static_cast<char>(std::toupper(
                static_cast<unsigned char>(locator[2 * i + static_cast<std::size_t>(k)])));
            values[k] = c - p.first;
            // A field letter past 'R', such as 'S' (value 18), is refused.
            if (values[k] < 0 || values[k] >= p.count)
                return std::nullopt;
        }
        lon += values[0] * p.lonSize;
        lat += values[1] * p.latSize;
        // The last pair adds half a cell, so the result is the centre. "JN58": lon -180 + 9 × 20 +
        // 5 × 2 + 1 = 11, lat -90 + 13 × 10 + 8 + 0.5 = 48.5.
        if (i + 1 == pairs) {
            lon += p.lonSize / 2;
            lat += p.latSize / 2;
        }
    }
    return Observer{lat, lon, 0};
}

std::string Locator(const Observer& o)
{
    // Clamping just below 360 and 180 keeps longitude 180 or latitude 90 inside the last field,
    // instead of yielding 'S'.
    double lon = std::fmin(std::fmax(o.longitude + 180, 0), 360 - 1e-9);
    double lat = std::fmin(std::fmax(o.latitude + 90, 0), 180 - 1e-9);
    std::string out;
    // Every pair is written, so the result is always 8 characters.
    for (const Pair& p : kPairs) {
        const int x = static_cast<int>(lon / p.lonSize), y = static_cast<int>(lat / p.latSize);
        // Subsquares are written in lower case, fields in upper case.
        const char first = p.first == 'A' && !out.empty() ? 'a' : p.first;
        out += static_cast<char>(first + x);
        out += static_cast<char>(first + y);
        // The remainder carries into the next, finer pair.
        lon -= x * p.lonSize;
        lat -= y * p.latSize;
    }
    return out;
}

void EarthFixed(const Observer& o, double r[3])
{
    const double phi = o.latitude * M_PI / 180, lambda = o.longitude * M_PI / 180;
    // `e2` is the ellipsoid's squared eccentricity.
    const double e2 = kWgs84Flattening * (2 - kWgs84Flattening);
    const double s = std::sin(phi), c = std::cos(phi);
    const double n = kWgs84Radius / std::sqrt(1 - e2 * s * s); // prime vertical radius
    // The height is in metres and is turned into km here.
    const double h = o.height / 1000.0;
    r[0] = (n + h) * c * std::cos(lambda);
    r[1] = (n + h) * c * std::sin(lambda);
    // The polar axis is shorter, which the factor 1 - e2 applies to `n` for z alone.
    r[2] = (n * (1 - e2) + h) * s;
}

} // namespace kt90::sky

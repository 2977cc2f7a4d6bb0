// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/skytime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kt90::sky {

namespace {

constexpr double kUnixJulian = 2440587.5; // 1970-01-01 0h
constexpr double kSecondsPerDay = 86400.0;
constexpr double kEpochDaysAtUnix = 7306.0; // 1949-12-31 0h to 1970-01-01 0h

// Days from 1970-01-01 of a civil date in the proleptic Gregorian calendar
// (counting whole 400-year eras of 146 097 days from 0000-03-01).
long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool digits(const std::string& s, std::size_t at, std::size_t n, int& out)
{
    if (at + n > s.size())
        return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

} // namespace

JulianDate Julian(Utc t)
{
    const double days = std::floor(t / kSecondsPerDay);
    return {kUnixJulian + days, (t - days * kSecondsPerDay) / kSecondsPerDay};
}

Utc FromEpochDays(double epochDays) { return (epochDays - kEpochDaysAtUnix) * kSecondsPerDay; }

double SiderealTime(double julianUt1)
{
    const double tut1 = (julianUt1 - 2451545.0) / 36525.0;
    double g = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
               (876600.0 * 3600.0 + 8640184.812866) * tut1 + 67310.54841; // seconds
    g = std::fmod(g * (M_PI / 180.0) / 240.0, 2.0 * M_PI);
    return g < 0 ? g + 2.0 * M_PI : g;
}

std::optional<Utc> ParseIso(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, mo) ||
        text[7] != '-' || !digits(text, 8, 2, d))
        return std::nullopt;
    std::size_t at = 10;
    double fraction = 0;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        if (!digits(text, at + 1, 2, h) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, mi))
            return std::nullopt;
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!digits(text, at + 1, 2, s))
                return std::nullopt;
            at += 3;
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                std::size_t end = at + 1;
                double scale = 0.1;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end < at + 10) {
                    fraction += (text[end] - '0') * scale;
                    scale /= 10;
                    ++end;
                }
                if (end == at + 1)
                    return std::nullopt;
                at = end;
            }
        }
    }
    if (at < text.size() && text[at] == 'Z')
        ++at;
    if (at != text.size() || y < 1900 || y > 2199 || mo < 1 || mo > 12 || d < 1 || h > 23 ||
        mi > 59 || s > 60)
        return std::nullopt;
    static const int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDaysIn[mo - 1] || (mo == 2 && d == 29 && !leap))
        return std::nullopt;
    return static_cast<double>(daysFromCivil(y, mo, d)) * kSecondsPerDay + h * 3600.0 + mi * 60.0 +
           s + fraction;
}

std::string IsoText(Utc t, int decimals)
{
    decimals = decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
    const double scale = std::pow(10.0, decimals);
    // Rounded once, so that 59.9996 s becomes the next minute, not "60".
    const double units = std::round(t * scale);
    const double whole = std::floor(units / scale);
    const long days = static_cast<long>(std::floor(whole / kSecondsPerDay));
    long second = static_cast<long>(whole - days * kSecondsPerDay);
    const long part = static_cast<long>(units - whole * scale);
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char out[48];
    if (decimals == 0)
        std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02ld:%02ld:%02ldZ", y, m, d, second / 3600,
                      second / 60 % 60, second % 60);
    else
        std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02ld:%02ld:%02ld.%0*ldZ", y, m, d,
                      second / 3600, second / 60 % 60, second % 60, decimals, part);
    return out;
}

} // namespace kt90::sky

// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/elements.h"

#include "core/inifile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace kt90::sky {

namespace {

// Multiplying by this turns degrees into radians; look.cpp's constant of the same name is its
// inverse.
constexpr double kDegrees = M_PI / 180.0;
constexpr double kMinutesPerDay = 1440.0;

// Columns from..to (1-based, inclusive) of a line, trimmed.
std::string columns(const std::string& line, std::size_t from, std::size_t to)
{
    // Callers pass columns inside the 69 that lineProblem has already checked for, so `substr`
    // never starts past the end. For example, columns 3 to 7 are indices 2 to 6, five characters.
    return Trimmed(line.substr(from - 1, to - from + 1));
}

// A number that fills its field and nothing else.
std::optional<double> number(const std::string& field)
{
    // Without this check, strtod would stop at once on an empty field. Its end would still equal
    // c_str() + size, so the field would wrongly read as 0.
    if (field.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    // Requiring strtod to consume the whole field rejects trailing text such as "12a". `isfinite`
    // rejects "inf", "nan" and overflow to HUGE_VAL.
    if (end != field.c_str() + field.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A field with an implied decimal point before it, and maybe an exponent:
// " 12345-3" is 0.12345e-3, "-11606-4" is -0.11606e-4.
std::optional<double> impliedDecimal(const std::string& field)
{
    std::string f = Trimmed(field);
    if (f.empty())
        return std::nullopt;
    std::string sign;
    // The sign is set aside so that "0." can go between it and the digits.
    if (f[0] == '-' || f[0] == '+') {
        sign = f.substr(0, 1);
        f = f.substr(1);
    }
    std::string exponent;
    // A later '+' or '-' starts the exponent. `at > 0` keeps a second leading sign from being read
    // as one, and such a field then fails in `number`. Trace "-11606-4": sign "-", f "11606-4", at
    // 5, exponent "e-4", giving "-0.11606e-4".
    if (const std::size_t at = f.find_last_of("+-"); at != std::string::npos && at > 0) {
        exponent = "e" + f.substr(at);
        f = f.substr(0, at);
    }
    // Without an exponent, "12345" becomes "0.12345".
    return number(sign + "0." + f + exponent);
}

// Only the first 68 columns count: each digit adds its value, each '-' adds 1 and anything else
// adds 0. The caller has already ensured the line is at least 69 long.
int checksumOf(const std::string& line)
{
    int sum = 0;
    for (std::size_t i = 0; i < 68; ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9')
            sum += c - '0';
        else if (c == '-')
            ++sum;
    }
    return sum % 10;
}

// Why a line cannot be line `n` of a set, or empty.
std::string lineProblem(const std::string& line, char n, bool checksums)
{
    // Bytes of 0x80 and above and control characters other than tab are refused. This runs before
    // any column is indexed.
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 0x80 || (c < 0x20 && c != '\t'))
            return std::string("line ") + n + " holds a character that is no printable ASCII";
    // Longer lines pass here, and whatever follows column 69 is never read.
    if (line.size() < 69)
        return std::string("line ") + n + " has " + std::to_string(line.size()) +
               " columns, not 69";
    if (line[0] != n || line[1] != ' ')
        return std::string("line ") + n + " does not begin with \"" + n + " \"";
    // Column 69 must be a digit equal to the sum. With `checksums` false, only this test is
    // skipped.
    if (checksums && (line[68] < '0' || line[68] > '9' || checksumOf(line) != line[68] - '0'))
        return std::string("line ") + n + "'s checksum is " + line[68] + ", its digits make " +
               std::to_string(checksumOf(line));
    // An empty string means the line is usable.
    return {};
}

} // namespace

Elements ParseElements(const std::string& name, const std::string& line1, const std::string& line2,
                       std::string& why, bool checksums)
{
    // Every early return hands back this default set, so callers must test `why` rather than the
    // fields.
    Elements e;
    why = lineProblem(line1, '1', checksums);
    if (why.empty())
        why = lineProblem(line2, '2', checksums);
    if (!why.empty())
        return e;
    const auto catalog1 = number(columns(line1, 3, 7));
    const auto catalog2 = number(columns(line2, 3, 7));
    const auto year = number(columns(line1, 19, 20));
    const auto day = number(columns(line1, 21, 32));
    const auto ndot = number(columns(line1, 34, 43));
    // The two implied-decimal fields (columns 45 to 52 and 54 to 61) are taken raw because
    // impliedDecimal trims them itself.
    const auto nddot = impliedDecimal(line1.substr(44, 8));
    const auto bstar = impliedDecimal(line1.substr(53, 8));
    const auto inclination = number(columns(line2, 9, 16));
    const auto node = number(columns(line2, 18, 25));
    // The eccentricity column has no decimal point, so "0006703" is read as 0.0006703.
    const auto eccentricity = number("0." + columns(line2, 27, 33));
    const auto perigee = number(columns(line2, 35, 42));
    const auto anomaly = number(columns(line2, 44, 51));
    const auto motion = number(columns(line2, 53, 63));
    // The table lets one loop report the first unreadable field in this order. `catalog2` is left
    // out of it and is tested on its own below.
    const std::pair<const char*, const std::optional<double>*> fields[] = {
        {"catalogue number", &catalog1},
        {"epoch year", &year},
        {"epoch day", &day},
        {"first derivative", &ndot},
        {"second derivative", &nddot},
        {"drag term", &bstar},
        {"inclination", &inclination},
        {"right ascension of the node", &node},
        {"eccentricity", &eccentricity},
        {"argument of perigee", &perigee},
        {"mean anomaly", &anomaly},
        {"mean motion", &motion}};
    for (const auto& [what, value] : fields)
        if (!*value) {
            why = std::string("the ") + what + " is no number";
            return e;
        }
    // A missing second number is reported the same way as a mismatch.
    if (!catalog2 || *catalog2 != *catalog1) {
        why = "the two lines are of different satellites";
        return e;
    }
    // Fractional days up to 366.99... are accepted, covering a leap year's last day.
    if (*motion <= 0 || *day < 1 || *day >= 367) {
        why = *motion <= 0 ? "the mean motion is not above 0" : "the epoch day is not 1 to 366";
        return e;
    }
    e.name = Trimmed(name);
    // The name "0 ISS (ZARYA)" becomes "ISS (ZARYA)". A name that is just "0 " is kept as it
    // stands.
    if (e.name.size() > 2 && e.name[0] == '0' && e.name[1] == ' ')
        e.name = Trimmed(e.name.substr(2)); // the "0 NAME" form
    e.catalog = static_cast<int>(*catalog1);
    // Two-digit years: 57 to 99 are of the 1900s (the first satellite's).
    const int y = static_cast<int>(*year) < 57 ? 2000 + static_cast<int>(*year)
                                               : 1900 + static_cast<int>(*year);
    // Days from 1949 December 31 0h to the year's first day, leap days
    // counted (no century rule is needed between 1950 and 2099).
    const int yearsSince1950 = y - 1950;
    // The integer division counts leap days before the year's first day. For y = 2024: 1 + 365 ×
    // 74 + 75 / 4 = 1 + 27010 + 18 = 27029.
    const double january1 = 1.0 + 365.0 * yearsSince1950 + (yearsSince1950 + 1) / 4;
    // Held as a Julian date first, as the published model and its
    // verification output hold it (the rounding of a number near 2.4e6
    // reaches the deep-space terms' last digits).
    constexpr double kJd1949Dec31 = 2433281.5;
    // The parentheses fix the order of the additions, so the sum rounds as the Julian date does.
    // Day 1.5 of 2024 gives an epoch of 27029.5.
    const double jd = (kJd1949Dec31 + january1) + (*day - 1.0);
    e.epoch = jd - kJd1949Dec31;
    e.ndot = *ndot;
    e.nddot = *nddot;
    e.bstar = *bstar;
    e.inclination = *inclination * kDegrees;
    e.node = *node * kDegrees;
    e.eccentricity = *eccentricity;
    e.perigee = *perigee * kDegrees;
    e.anomaly = *anomaly * kDegrees;
    // Revolutions a day become radians a minute: 15.5 rev/day is 15.5 × 2π / 1440 ≈ 0.06763.
    e.meanMotion = *motion * 2.0 * M_PI / kMinutesPerDay;
    return e;
}

ElementFile ReadElements(const std::string& text, bool checksums)
{
    ElementFile out;
    std::istringstream in(text);
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    // `n` also counts blank and comment lines, so reported line numbers match the text.
    for (int n = 1; std::getline(in, line); ++n) {
        // This strips the carriage return left by CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only a '#' in the first column marks a comment.
        if (Trimmed(line).empty() || line[0] == '#')
            continue;
        lines.emplace_back(n, line);
    }
    for (std::size_t i = 0; i < lines.size();) {
        // A name line is one that does not begin a set's first line.
        std::string name;
        int first = lines[i].first;
        // Any kept line not beginning "1 " is taken as a name, a stray "2 " line included.
        if (!(lines[i].second.size() >= 2 && lines[i].second[0] == '1' &&
              lines[i].second[1] == ' ')) {
            name = lines[i].second;
            ++i;
        }
        if (i + 1 >= lines.size() || lines[i + 1].second.rfind("2 ", 0) != 0) {
            out.problems.push_back({first, Trimmed(name),
                                    i < lines.size() && !name.empty()
                                        ? "a set without its second line"
                                        : "a line that begins no set"});
            // Unless the text is exhausted, one line is dropped along with the problem. For "A",
            // "1 …", "B", the "1 …" line goes and "B" starts the next attempt.
            i += i < lines.size() ? 1 : 0;
            continue;
        }
        std::string why;
        Elements e = ParseElements(name, lines[i].second, lines[i + 1].second, why, checksums);
        if (why.empty())
            out.sets.push_back(std::move(e));
        else
            out.problems.push_back({first, Trimmed(name), why});
        // Both lines are consumed whether or not they parsed.
        i += 2;
    }
    return out;
}

const Elements* FindSet(const std::vector<Elements>& sets, const std::string& target,
                        std::string& why)
{
    // `lower` takes its string by value and returns a lowercased copy, so names are compared
    // without regard to case.
    const auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string wanted = lower(Trimmed(target));
    if (wanted.empty()) {
        why = "no satellite named";
        return nullptr;
    }
    // The target counts as a number only when it is all digits. The empty case has already
    // returned.
    const bool number = wanted.find_first_not_of("0123456789") == std::string::npos;
    const Elements* found = nullptr;
    std::vector<const Elements*> beginning;
    // Scanning from the back makes an exact match return the last-listed set.
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
        // Nine digits always fit in an int, so `stoi` cannot overflow. Longer numbers match
        // nothing, and numbers never match by prefix.
        if (number ? wanted.size() <= 9 && it->catalog == std::stoi(wanted)
                   : lower(it->name) == wanted)
            return &*it;
        // Prefix matches are counted once per catalogue number. Because the scan runs backwards,
        // the later set is the one kept.
        if (!number && lower(it->name).rfind(wanted, 0) == 0) {
            const bool again =
                std::any_of(beginning.begin(), beginning.end(),
                            [&](const Elements* e) { return e->catalog == it->catalog; });
            if (!again)
                beginning.push_back(&*it);
        }
    }
    // "iss" listed twice under one number is a single match. Two distinct satellites give a
    // message naming the last two listed.
    if (beginning.size() == 1)
        found = beginning[0];
    else if (beginning.empty())
        why = "no element set of " + Trimmed(target);
    else
        why = "\"" + Trimmed(target) + "\" names " + std::to_string(beginning.size()) +
              " satellites (" + beginning[0]->name + ", " + beginning[1]->name +
              (beginning.size() > 2 ? ", ..." : "") + ")";
    return found;
}

} // namespace kt90::sky

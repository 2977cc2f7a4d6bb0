// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Element sets as the field distributes them: two lines of 69 columns, each
// ending in a checksum, with an optional name line before them. What a
// reader takes from a file, and what it leaves out with the reason.

#include <string>
#include <vector>

namespace kt90::sky {

struct Elements {
    std::string name; // the name line, trimmed; empty without one
    int catalog = 0;  // the catalogue (satellite) number
    double epoch = 0; // days since 1949 December 31 0h UTC
    double bstar = 0; // drag term, 1/earth radii
    double ndot = 0;  // first derivative of the mean motion / 2, rev/day²
    double nddot = 0; // second derivative / 6, rev/day³
    double inclination = 0, node = 0, eccentricity = 0, perigee = 0, anomaly = 0; // radians
    double meanMotion = 0; // as the set gives it (Kozai's), radians a minute
};

struct ElementProblem {
    int line = 0;     // 1-based, of the set's first line
    std::string name; // its name line, if it has one
    std::string why;
};

// One set from its two lines (anything after column 69 ignored); `name` may
// be empty. With `checksums` false a wrong checksum is no problem (the
// published verification sets carry some). Empty `why` when it could be read.
Elements ParseElements(const std::string& name, const std::string& line1, const std::string& line2,
                       std::string& why, bool checksums = true);

struct ElementFile {
    std::vector<Elements> sets;
    std::vector<ElementProblem> problems;
};
// Every set of a file's text; a line beginning with # is a comment.
ElementFile ReadElements(const std::string& text, bool checksums = true);

// A set by catalogue number (digits only) or by name: the name itself in
// any case, else the one set whose name begins with it ("ISS" for
// "ISS (ZARYA)"). Null with `why` when none or several match; where a
// number or name is listed twice, the later set (the newer file) counts.
const Elements* FindSet(const std::vector<Elements>& sets, const std::string& target,
                        std::string& why);

} // namespace kt90::sky

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/loggerudp.h"

#include "core/pointingplanner.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kt90 {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skipBlank(const std::string& s, std::size_t at)
{
    while (at < s.size() && blank(s[at]))
        ++at;
    return at;
}

// A name of letters and digits between < and >, at `at`; its end after >.
bool tag(const std::string& s, std::size_t& at, std::string& name, bool closing)
{
    if (at >= s.size() || s[at] != '<')
        return false;
    std::size_t i = at + 1;
    if (closing) {
        if (i >= s.size() || s[i] != '/')
            return false;
        ++i;
    }
    const std::size_t from = i;
    while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i])))
        ++i;
    if (i == from || i >= s.size() || s[i] != '>')
        return false;
    name = s.substr(from, i - from);
    at = i + 1;
    return true;
}

// `<root>` children `</root>`, the children as (name, text); text of
// printable ASCII without < > &. An optional <?xml ...?> opens it.
bool elements(const std::string& s, const std::string& root,
              std::vector<std::pair<std::string, std::string>>& children, std::string& text,
              std::string& why)
{
    why = "not a <" + root + "> element such as the logger sends";
    if (s.size() > kLargestRotorDatagram) {
        why = "longer than " + std::to_string(kLargestRotorDatagram) + " bytes";
        return false;
    }
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 && !blank(c))
            return false;
    std::size_t at = skipBlank(s, 0);
    if (s.compare(at, 5, "<?xml") == 0) {
        const std::size_t end = s.find("?>", at);
        if (end == std::string::npos)
            return false;
        at = skipBlank(s, end + 2);
    }
    std::string name;
    if (!tag(s, at, name, false) || name != root)
        return false;
    for (;;) {
        at = skipBlank(s, at);
        std::size_t probe = at;
        if (tag(s, probe, name, true)) {
            if (name != root)
                return false;
            at = skipBlank(s, probe);
            return at == s.size();
        }
        if (at < s.size() && s[at] != '<') { // text of the root itself (PST's queries)
            const std::size_t end = s.find('<', at);
            if (end == std::string::npos)
                return false;
            text += s.substr(at, end - at);
            at = end;
            continue;
        }
        std::string child;
        if (!tag(s, at, child, false))
            return false;
        const std::size_t end = s.find('<', at);
        if (end == std::string::npos)
            return false;
        std::string value = s.substr(at, end - at);
        for (const char c : value)
            if (c == '&' || c == '>')
                return false;
        at = end;
        if (!tag(s, at, name, true) || name != child)
            return false;
        if (children.size() >= 16)
            return false;
        children.emplace_back(child, value);
    }
}

std::string trimmed(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// A plain decimal number within [low, high]: digits, one point, a sign.
std::optional<double> number(const std::string& text, double low, double high)
{
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 16)
        return std::nullopt;
    bool digit = false, point = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else if (!((c == '-' || c == '+') && i == 0))
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    // Read without the locale: the integer and fraction parts by hand.
    double v = 0, scale = 1;
    bool fraction = false;
    for (const char c : t) {
        if (c == '.')
            fraction = true;
        else if (c >= '0' && c <= '9') {
            if (fraction)
                v += (c - '0') * (scale /= 10);
            else
                v = v * 10 + (c - '0');
        }
    }
    if (t[0] == '-')
        v = -v;
    if (!(v >= low && v <= high))
        return std::nullopt;
    return v;
}

std::string oneDecimal(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

} // namespace

std::optional<N1mmMessage> ParseN1mm(const std::string& datagram, std::string& why)
{
    std::vector<std::pair<std::string, std::string>> children;
    std::string text;
    if (!elements(datagram, "N1MMRotor", children, text, why))
        return std::nullopt;
    if (!trimmed(text).empty()) {
        why = "text outside the elements";
        return std::nullopt;
    }
    N1mmMessage m;
    for (const auto& [name, value] : children) {
        if (name == "rotor" || name == "stop") {
            if (value.size() > 64) {
                why = "a rotor's name longer than 64 characters";
                return std::nullopt;
            }
            m.rotor = trimmed(value);
            m.stop = m.stop || name == "stop";
        } else if (name == "goazi") {
            m.azimuth = number(value, 0, 360);
            if (!m.azimuth) {
                why = "goazi is no azimuth of 0 ... 360";
                return std::nullopt;
            }
        } else if (name == "offset") {
            const auto v = number(value, -360, 360);
            if (!v) {
                why = "offset is no angle of -360 ... 360";
                return std::nullopt;
            }
            m.offset = *v;
        } else if (name == "bidirectional") {
            const std::string v = trimmed(value);
            if (v != "0" && v != "1") {
                why = "bidirectional is 0 or 1";
                return std::nullopt;
            }
            m.bidirectional = v == "1";
        } else if (name == "freqband") {
            if (!number(value, 0, 1e6)) {
                why = "freqband is no number";
                return std::nullopt;
            }
        } else {
            why = "<" + name.substr(0, 20) + "> is no element of a rotor message";
            return std::nullopt;
        }
    }
    if (m.stop == m.azimuth.has_value()) {
        why = m.stop ? "a stop with an azimuth" : "neither goazi nor stop";
        return std::nullopt;
    }
    return m;
}

std::string N1mmHeading(const std::string& rotor, double azimuth)
{
    return "<N1MMRotor><rotor>" + rotor + "</rotor><heading>" + oneDecimal(azimuth) +
           "</heading></N1MMRotor>";
}

double N1mmRotorAzimuth(const N1mmMessage& m, double from)
{
    const auto fold = [](double a) { return FoldAzimuth(a, false); };
    const double az = fold(m.azimuth.value_or(0) - m.offset);
    if (!m.bidirectional)
        return az;
    const double back = fold(az + 180);
    const auto apart = [&](double a) { return std::fabs(std::remainder(a - fold(from), 360.0)); };
    return apart(back) < apart(az) ? back : az;
}

std::optional<PstMessage> ParsePst(const std::string& datagram, std::string& why)
{
    std::vector<std::pair<std::string, std::string>> children;
    std::string text;
    if (!elements(datagram, "PST", children, text, why))
        return std::nullopt;
    PstMessage m;
    const std::string query = trimmed(text);
    if (query == "AZ?")
        m.askAzimuth = true;
    else if (query == "EL?")
        m.askElevation = true;
    else if (!query.empty()) {
        why = "\"" + query.substr(0, 20) + "\" is no query (AZ? or EL?)";
        return std::nullopt;
    }
    for (const auto& [name, value] : children) {
        if (name == "AZIMUTH") {
            m.azimuth = number(value, 0, 360);
            if (!m.azimuth) {
                why = "AZIMUTH is no azimuth of 0 ... 360";
                return std::nullopt;
            }
        } else if (name == "ELEVATION") {
            m.elevation = number(value, -90, 180);
            if (!m.elevation) {
                why = "ELEVATION is no elevation of -90 ... 180";
                return std::nullopt;
            }
        } else if (name == "STOP" || name == "PARK") {
            if (trimmed(value) != "1") {
                why = name + " takes 1";
                return std::nullopt;
            }
            (name == "STOP" ? m.stop : m.park) = true;
        } else {
            why = "<" + name.substr(0, 20) + "> is no PstRotator command";
            return std::nullopt;
        }
    }
    const int kinds = (m.azimuth || m.elevation) + m.stop + m.park + m.askAzimuth + m.askElevation;
    if (kinds != 1) {
        why = kinds ? "more than one command in one datagram" : "no command";
        return std::nullopt;
    }
    return m;
}

std::string PstAnswer(bool azimuth, double angle)
{
    return (azimuth ? "AZ:" : "EL:") + oneDecimal(angle) + "\r";
}

} // namespace kt90

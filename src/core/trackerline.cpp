// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/trackerline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kt90 {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty() || from == to)
        return text;
    if (to.find(from) != std::string::npos) {
        // Starting over would never end: each is replaced once.
        std::string out;
        std::size_t done = 0;
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, done)) {
            out.append(text, done, at - done).append(to);
            done = at + from.size();
        }
        return out.append(text, done, std::string::npos);
    }
    // The result of replacing the leftmost occurrence and searching again
    // from the start, in one pass: what is read has no occurrence left, so
    // the next leftmost one is the first to end as reading goes on, and a
    // replacement is read again in case it makes one with what went before.
    std::string out;
    out.reserve(text.size());
    std::string reread; // replacement text still to be read, last byte first
    std::size_t next = 0;
    while (!reread.empty() || next < text.size()) {
        if (reread.empty()) {
            out.push_back(text[next++]);
        } else {
            out.push_back(reread.back());
            reread.pop_back();
        }
        if (out.size() >= from.size() &&
            out.compare(out.size() - from.size(), from.size(), from) == 0) {
            out.resize(out.size() - from.size());
            reread.append(to.rbegin(), to.rend());
        }
    }
    return out;
}

std::size_t PosOutsideQuotes(const std::string& text, const std::string& key)
{
    std::string masked = text;
    bool inQuotes = false;
    for (char& c : masked) {
        if (c == '"')
            inQuotes = !inQuotes;
        else if (inQuotes)
            c = '-';
    }
    const std::size_t at = masked.find(key);
    return at == std::string::npos ? 0 : at + 1;
}

std::string GetTokenValue(const std::string& text, const std::string& key)
{
    const std::string t = " " + text;
    std::string k = " " + key;
    for (char& c : k)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const std::size_t p = PosOutsideQuotes(t, k);
    if (p == 0)
        return {};
    std::string value;
    bool inQuotes = false;
    for (std::size_t i = p - 1 + k.size(); i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == ' ' && !inQuotes)
            break;
        else
            value += c;
    }
    return value;
}

std::optional<double> StrToFloat(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::size_t start = i;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (!digits())
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits())
            return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    // from_chars reads no "+" and knows no locale.
    std::size_t from = start;
    if (text[from] == '+')
        ++from;
    double v = 0;
    const auto r = std::from_chars(text.data() + from, text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return std::nullopt;
    return v;
}

double StrToFloatOrZero(const std::string& text) { return StrToFloat(text).value_or(0.0); }

bool ParseString(const std::string& text, TSatData& record, std::string& aosText)
{
    if (text.empty()) {
        record = TSatData{};
        aosText.clear();
        return false;
    }
    std::string t = text;
    for (char& c : t)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    t = ReplaceAll(t, ",", ".");
    record.name = GetTokenValue(t, "SN");
    const auto az = StrToFloat(GetTokenValue(t, "AZ"));
    const auto el = StrToFloat(GetTokenValue(t, "EL"));
    record.azm = az.value_or(0.0);
    record.elv = el.value_or(0.0);
    record.upf = StrToFloatOrZero(GetTokenValue(t, "UP"));
    record.dnf = StrToFloatOrZero(GetTokenValue(t, "DN"));
    record.upm = GetTokenValue(t, "UM");
    record.dnm = GetTokenValue(t, "DM");
    aosText = GetTokenValue(t, "AOS");
    return az.has_value() && el.has_value();
}

Frame TrackerPositionCommand(const TSatData& record)
{
    return TrackerSetPosition(record.azm, record.elv);
}

namespace {

// v rounded to `decimals` places, halves away from zero, as decimal text;
// works on the exact binary value.
std::string fixedHalfUp(double v, int decimals)
{
    char exact[512];
    const auto r = std::to_chars(exact, exact + sizeof exact, std::abs(v), std::chars_format::fixed,
                                 decimals + 30);
    std::string s(exact, r.ptr);
    const std::size_t point = s.find('.');
    std::string kept = s.substr(0, point + 1 + static_cast<std::size_t>(decimals));
    if (decimals == 0)
        kept.pop_back(); // the point
    const bool up = s[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[static_cast<std::size_t>(i)] == '.')
                continue;
            if (kept[static_cast<std::size_t>(i)] == '9') {
                kept[static_cast<std::size_t>(i)] = '0';
            } else {
                ++kept[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    const bool zero = kept.find_first_not_of("0.") == std::string::npos;
    return (v < 0 && !zero ? "-" : "") + kept;
}

// Digits before the point of |v| once rounded to `decimals` places.
int integerDigits(double v)
{
    const double a = std::abs(v);
    return a < 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
}

std::string scientific(double v, int significant, char decimalSeparator)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*E", significant - 1, v);
    // 1.235E+04 as 1.235E4
    std::string s(text);
    const std::size_t e = s.find('E');
    std::string exp = s.substr(e + 1);
    const bool negative = exp[0] == '-';
    exp = exp.substr(1);
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    std::string mantissa = s.substr(0, e);
    std::replace(mantissa.begin(), mantissa.end(), '.', decimalSeparator);
    return mantissa + "E" + (negative ? "-" : "") + exp;
}

} // namespace

std::string FormatAngleValue(double v, char decimalSeparator)
{
    if (!std::isfinite(v))
        return "0.0";
    const int left = integerDigits(v);
    if (left > 4)
        return scientific(v, 4, decimalSeparator);
    std::string s = fixedHalfUp(v, left == 4 ? 0 : 1);
    if (left == 4)
        s += ".0";
    for (char& c : s)
        if (c == '.')
            c = decimalSeparator;
    return s;
}

std::string FormatFrequency(double v, char decimalSeparator)
{
    if (!std::isfinite(v))
        return "0 Hz";
    if (integerDigits(v) > 12)
        return scientific(v, 12, decimalSeparator) + " Hz";
    return fixedHalfUp(v, 0) + " Hz";
}

bool IsUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80)
            continue;
        int more = 0;
        std::uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (*p & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
    }
    return true;
}

std::string AosCaption(const std::string& aosText)
{
    return aosText.empty() ? "None" : "AOS (" + aosText + ")";
}

} // namespace kt90

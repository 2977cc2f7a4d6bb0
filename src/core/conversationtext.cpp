// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/conversationtext.h"

#include <charconv>

namespace kt90 {

std::optional<unsigned long long> DataLength(const std::string& answer)
{
    if (answer.compare(0, 5, "DATA ") != 0 || answer.size() == 5)
        return std::nullopt;
    unsigned long long n = 0;
    const char* end = answer.data() + answer.size();
    const auto r = std::from_chars(answer.data() + 5, end, n);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return n;
}

std::string ItemText(std::string data)
{
    const std::size_t zero = data.find('\0');
    if (zero != std::string::npos)
        data.resize(zero);
    for (char& c : data)
        if (c >= 1 && c <= 31)
            c = ' ';
    return data;
}

} // namespace kt90

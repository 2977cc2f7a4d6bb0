// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/logthrottle.h"

namespace kt90 {

bool LogThrottle::Take(const std::string& kind, long long nowMs, long& unsaid)
{
    const auto it = fKinds.find(kind);
    if (it != fKinds.end() && nowMs - it->second.writtenAt < kPeriodMs) {
        ++it->second.held;
        unsaid = 0;
        return false;
    }
    unsaid = it == fKinds.end() ? 0 : it->second.held;
    fKinds[kind] = State{nowMs, 0};
    return true;
}

std::vector<LogThrottle::Held> LogThrottle::Due(long long nowMs)
{
    std::vector<Held> out;
    for (auto it = fKinds.begin(); it != fKinds.end();) {
        if (nowMs - it->second.writtenAt < kPeriodMs) {
            ++it;
            continue;
        }
        if (it->second.held > 0)
            out.push_back({it->first, it->second.held});
        // A kind quiet for its minute starts afresh.
        it = fKinds.erase(it);
    }
    return out;
}

} // namespace kt90

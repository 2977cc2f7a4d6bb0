// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lines of one kind that come again and again (a client refused, a command
// refused while the controller is away) are written once a minute at most:
// the first at once, the rest counted and said with the next one written,
// or when their minute is over.

#include <map>
#include <string>
#include <vector>

namespace kt90 {

class LogThrottle {
public:
    static constexpr long long kPeriodMs = 60 * 1000;

    // Whether a line of this kind is written now; `unsaid` gets how many
    // of its kind were held back since the last one written.
    bool Take(const std::string& kind, long long nowMs, long& unsaid);

    struct Held {
        std::string kind;
        long count;
    };
    // The kinds whose minute is over with lines held back, forgotten here.
    std::vector<Held> Due(long long nowMs);

private:
    struct State {
        long long writtenAt = 0;
        long held = 0;
    };
    std::map<std::string, State> fKinds;
};

} // namespace kt90

// SPDX-License-Identifier: GPL-3.0-or-later
// An element file of any content: every set read or named with its line and
// why, and every set read propagated without a crash, its state either an
// error of the model or finite numbers.

#include "sky/elements.h"
#include "sky/sgp4.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool checksums : {true, false}) {
        const kt90::sky::ElementFile file = kt90::sky::ReadElements(text, checksums);
        for (const auto& p : file.problems)
            if (p.why.empty() || p.line < 1)
                std::abort(); // every problem says where and what
        for (const auto& set : file.sets) {
            const kt90::sky::Orbit orbit(set);
            for (const double t : {0.0, 1440.0, -1440.0}) {
                const kt90::sky::State s = orbit.At(t);
                if (s.error != kt90::sky::OrbitError::None)
                    continue;
                for (int i = 0; i < 3; ++i)
                    if (!std::isfinite(s.r[i]) || !std::isfinite(s.v[i]))
                        std::abort(); // a position is a number or an error
            }
        }
    }
    return 0;
}

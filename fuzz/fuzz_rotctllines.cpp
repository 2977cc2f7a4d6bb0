// SPDX-License-Identifier: GPL-3.0-or-later
// The rotator server's reader on any stream from a client, cut into pieces
// as a socket may deliver it, and every command in it parsed and answered.

#include "core/linereader.h"
#include "core/rotctl.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t piece = 1 + static_cast<std::size_t>(data[0]) * 16;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    std::size_t left = size - 1;
    kt90::LineReader in(kt90::kRotctlMaxLine, 32 * 1024);
    while (left > 0 && !in.Overrun()) {
        const std::size_t n = left < piece ? left : piece;
        in.Feed(bytes, n);
        bytes += n;
        left -= n;
        while (const auto line = in.NextLine())
            for (const kt90::RotctlRequest& r : kt90::ParseRotctlLine(*line + '\n')) {
                kt90::RotctlReport(r, 0);
                kt90::RotctlPosition(r, r.a.value_or(0), r.b.value_or(0));
            }
    }
    return 0;
}

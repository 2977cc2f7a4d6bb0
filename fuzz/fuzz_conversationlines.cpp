// SPDX-License-Identifier: GPL-3.0-or-later
// The tracker conversation's reader on any stream, cut into pieces as a
// socket may deliver it: answer lines, DATA answers and their bytes, notices.

#include "core/conversationtext.h"
#include "core/linereader.h"
#include "core/trackerline.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the piece size, 1 to 4096 bytes.
    const std::size_t piece = 1 + (static_cast<std::size_t>(data[0]) * 16);
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    std::size_t left = size - 1;
    kt90::LineReader in(kt90::kConversationMaxInput, 2 * kt90::kConversationMaxInput + 1024);
    std::optional<unsigned long long> awaited;
    while (left > 0 && !in.Overrun()) {
        const std::size_t n = left < piece ? left : piece;
        in.Feed(bytes, n);
        bytes += n;
        left -= n;
        for (;;) {
            if (awaited) {
                if (*awaited > kt90::kConversationMaxInput)
                    return 0; // the conversation ends
                const auto text = in.Take(static_cast<std::size_t>(*awaited));
                if (!text)
                    break;
                awaited.reset();
                kt90::TSatData record;
                std::string aos;
                kt90::ParseString(kt90::ItemText(*text), record, aos);
                continue;
            }
            const auto line = in.NextLine();
            if (!line)
                break;
            awaited = kt90::DataLength(*line);
        }
    }
    return 0;
}

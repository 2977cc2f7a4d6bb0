// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/linereader.h"

namespace kt90 {

bool LineReader::Feed(const char* data, std::size_t n)
{
    if (fOverrun)
        return false;
    if (n > fMaxHeld - Held()) {
        fOverrun = true;
        return false;
    }
    compact();
    fHeld.append(data, n);
    return true;
}

std::optional<std::string> LineReader::NextLine()
{
    if (fOverrun)
        return std::nullopt;
    const std::size_t end = fHeld.find('\n', fScanned);
    if (end == std::string::npos) {
        fScanned = fHeld.size();
        if (Held() > fMaxLine)
            fOverrun = true;
        return std::nullopt;
    }
    if (end - fStart > fMaxLine) {
        fOverrun = true;
        return std::nullopt;
    }
    std::string line = fHeld.substr(fStart, end - fStart);
    fStart = fScanned = end + 1;
    return line;
}

std::optional<std::string> LineReader::Take(std::size_t n)
{
    if (n > fMaxHeld)
        fOverrun = true; // it could never be all in
    if (fOverrun || Held() < n)
        return std::nullopt;
    std::string bytes = fHeld.substr(fStart, n);
    fStart += n;
    fScanned = fStart;
    return bytes;
}

void LineReader::Clear()
{
    fHeld.clear();
    fStart = fScanned = 0;
    fOverrun = false;
}

void LineReader::compact()
{
    // What was taken goes once it is the larger part: each byte is moved a
    // bounded number of times.
    if (fStart > 0 && fStart >= fHeld.size() / 2) {
        fHeld.erase(0, fStart);
        fScanned -= fStart;
        fStart = 0;
    }
}

} // namespace kt90

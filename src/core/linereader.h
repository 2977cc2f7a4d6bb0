// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lines out of the byte stream of a peer that may send anything: the rotator
// server's clients and the tracker conversation. Bounded: a line longer than
// maxLine, or more than maxHeld bytes held at once, is an overrun, after
// which the reader takes nothing more and the peer is to be let go. Every
// byte is looked at once, however the stream is cut into pieces.

#include <cstddef>
#include <optional>
#include <string>

namespace kt90 {

class LineReader {
public:
    LineReader(std::size_t maxLine, std::size_t maxHeld) : fMaxLine(maxLine), fMaxHeld(maxHeld) {}

    // Takes bytes as they came; false once the peer overran a bound.
    bool Feed(const char* data, std::size_t n);
    bool Overrun() const { return fOverrun; }
    std::size_t Held() const { return fHeld.size() - fStart; }

    // The next whole line, without its line feed; none when no whole line
    // is in (or the line in hand is already too long: an overrun).
    std::optional<std::string> NextLine();
    // The next n bytes whatever they hold (the data of an answer), once
    // they are all in.
    std::optional<std::string> Take(std::size_t n);

    void Clear();

private:
    void compact();

    std::size_t fMaxLine, fMaxHeld;
    std::string fHeld;
    std::size_t fStart = 0;   // bytes before it are taken
    std::size_t fScanned = 0; // no line feed between fStart and this
    bool fOverrun = false;
};

} // namespace kt90

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading a file the program was pointed at, whole and bounded: only a
// regular file is read (a FIFO would block the reader until some writer came,
// a device may never end), opened without waiting, and no more than a limit.

#include <cstddef>
#include <string>

namespace kt90 {

struct FileRead {
    std::string bytes;   // at most the limit
    std::string problem; // why it was not read whole, or empty
};

// Reads up to `limit` bytes; a file longer than that gives its first `limit`
// bytes and no problem: the caller tells a file that is too long by asking
// for one byte more than it takes.
FileRead ReadRegularFile(const std::string& path, std::size_t limit);

} // namespace kt90

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tracker conversation reads: answer lines ("OK", "NO", "NODATA",
// "DATA <n>" and n bytes, "NOTICE <item>") and the item's text.

#include <cstddef>
#include <optional>
#include <string>

namespace kt90 {

// The most a line or an item's text may hold, far above any tracker line.
constexpr std::size_t kConversationMaxInput = 64 * 1024;

// The n of a "DATA <n>" answer line (its blanks removed); none for any other
// line.
std::optional<unsigned long long> DataLength(const std::string& answer);

// The item's text as the panel reads it: up to a zero byte, with control
// characters made spaces.
std::string ItemText(std::string data);

} // namespace kt90

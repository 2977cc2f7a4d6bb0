// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a configuration block is one the controller can be given: limits
// and gears that are numbers, a min angle not above its max angle, and every
// field shown through a label table holding one of its labels. A file of
// 0xFF bytes, say, would have the controller drive motors of kind 255
// towards limits that are no numbers.

#include "core/kt90.h"

#include <string>
#include <vector>

namespace kt90 {

// One line per field that is not as it must be, naming the field and its
// value ("Motor1Kind: 255 is none of its values (0..1)"); empty for a block
// that may be sent.
std::vector<std::string> BlockProblems(const TktFRAMParams& block);

} // namespace kt90

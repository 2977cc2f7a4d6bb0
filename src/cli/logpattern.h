// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One form for every line the programs log: the category, then the text,
// with the time in front when a person reads standard error; the journal
// (which says so in JOURNAL_STREAM) stamps its lines itself.

#include <QString>
#include <QtGlobal>

namespace kt90::cli {

inline void SetLogPattern()
{
    qSetMessagePattern(qEnvironmentVariableIsSet("JOURNAL_STREAM")
                           ? QStringLiteral("%{if-category}%{category}: %{endif}%{message}")
                           : QStringLiteral("%{time hh:mm:ss.zzz} "
                                            "%{if-category}%{category}: %{endif}%{message}"));
}

} // namespace kt90::cli

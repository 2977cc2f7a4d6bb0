// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/throttledlog.h"

TThrottledLog::TThrottledLog(Category category, QObject* parent)
    : QObject(parent), fCategory(category)
{
    fClock.start();
    // Lines held back are said once their minute is over.
    fFlush.setInterval(static_cast<int>(kt90::LogThrottle::kPeriodMs));
    connect(&fFlush, &QTimer::timeout, this, &TThrottledLog::sayHeldBack);
    fFlush.start();
}

void TThrottledLog::Say(const std::string& kind, const QString& line)
{
    long unsaid = 0;
    if (!fThrottle.Take(kind, fClock.elapsed(), unsaid))
        return;
    if (unsaid > 0)
        qCInfo(fCategory, "%s (and %ld more %s in the minute before)", qPrintable(line), unsaid,
               kind.c_str());
    else
        qCInfo(fCategory, "%s", qPrintable(line));
}

void TThrottledLog::sayHeldBack()
{
    for (const auto& held : fThrottle.Due(fClock.elapsed()))
        qCInfo(fCategory, "%ld more %s in the last minute", held.count, held.kind.c_str());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lines that a peer can make come again and again (a refused client, a
// wrong password): each kind written once a minute at most, with how many
// were held back, and a count of the rest once their minute is over.

#include "core/logthrottle.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

class TThrottledLog : public QObject {
public:
    using Category = const QLoggingCategory& (*)();
    explicit TThrottledLog(Category category, QObject* parent = nullptr);
    void Say(const std::string& kind, const QString& line);

private:
    void sayHeldBack();

    Category fCategory;
    kt90::LogThrottle fThrottle;
    QElapsedTimer fClock;
    QTimer fFlush;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Host names looked up without holding the event thread: the lookup runs in
// Qt's resolver thread while a nested event loop keeps the window and the
// rotator server answering, and is given up after a deadline. A blocking
// lookup against a DNS server that does not answer held the thread for ten
// seconds at every connect.

#include <QHostAddress>
#include <QString>

struct THostLookup {
    static constexpr int kTimeoutMs = 2000;

    QHostAddress address; // the first IPv4 address, else the first; null when none
    QString error;        // why there is none

    // A literal address is taken as it is, without a lookup.
    static THostLookup Run(const QString& host, int timeoutMs = kTimeoutMs);
};

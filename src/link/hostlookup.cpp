// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/hostlookup.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QTimer>

#include <optional>

THostLookup THostLookup::Run(const QString& host, int timeoutMs)
{
    THostLookup r;
    const QString name = host.trimmed();
    if (r.address.setAddress(name))
        return r;
    if (name.isEmpty()) {
        r.error = QStringLiteral("Host not found");
        return r;
    }
    QEventLoop loop;
    std::optional<QHostInfo> answer;
    const int id = QHostInfo::lookupHost(name, &loop, [&](const QHostInfo& info) {
        answer = info;
        loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    if (!answer)
        loop.exec();
    if (!answer) {
        // Left to finish in its thread; its answer goes nowhere.
        QHostInfo::abortHostLookup(id);
        r.error = QStringLiteral("Host lookup timed out.");
        return r;
    }
    const QList<QHostAddress> all = answer->addresses();
    for (const QHostAddress& a : all)
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            r.address = a;
            return r;
        }
    if (!all.isEmpty())
        r.address = all.front();
    else
        r.error = answer->error() != QHostInfo::NoError ? answer->errorString()
                                                        : QStringLiteral("Host not found");
    return r;
}

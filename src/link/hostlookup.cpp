// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/hostlookup.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QTimer>

#include <optional>

namespace {

// Takes the resolver's answer and ends the wait. A slot by name, not a
// functor: Qt keeps a functor's call object for ever when its lookup is
// given up.
class TAnswer : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
    std::optional<QHostInfo> info;

public slots:
    void take(const QHostInfo& answer)
    {
        info = answer;
        loop.quit();
    }
};

} // namespace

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
    TAnswer answer;
    const int id = QHostInfo::lookupHost(name, &answer, SLOT(take(QHostInfo)));
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &answer.loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    if (!answer.info)
        answer.loop.exec();
    if (!answer.info) {
        // Left to finish in its thread; its answer goes nowhere.
        QHostInfo::abortHostLookup(id);
        r.error = QStringLiteral("Host lookup timed out.");
        return r;
    }
    const QList<QHostAddress> all = answer.info->addresses();
    for (const QHostAddress& a : all)
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            r.address = a;
            return r;
        }
    if (!all.isEmpty())
        r.address = all.front();
    else
        r.error = answer.info->error() != QHostInfo::NoError ? answer.info->errorString()
                                                             : QStringLiteral("Host not found");
    return r;
}

#include "hostlookup.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Work too long for the event thread (planning a pass takes a few hundred
// milliseconds), run on the global thread pool. The future does not wait
// for the work when it is dropped: a QFutureWatcher tells the event thread
// when it is done, and a result nobody watches any more is let go.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

template <typename Work> auto InBackground(Work work) -> QFuture<decltype(work())>
{
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The signals that ask a program to end (a service stopped, a desktop
// session ending, Ctrl+C) delivered as an ordinary event, so that it ends
// the way it ends by itself: a move it started is stopped, what it writes
// at the end is written.

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <unistd.h>

namespace kt90::cli {

namespace detail {
inline int stopPipe[2] = {-1, -1};
inline void onStopSignal(int signal)
{
    const char b = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &b, 1);
}
} // namespace detail

// Calls then(signal) from context's event loop when one of the signals in
// which arrives: once, or with once false for every one. False (nothing
// installed) when the pipe cannot be made.
inline bool OnStopSignals(std::initializer_list<int> which, QObject* context,
                          std::function<void(int)> then, bool once = true)
{
    if (detail::stopPipe[0] < 0 && ::pipe(detail::stopPipe) != 0)
        return false;
    for (const int s : which) {
        struct sigaction action {};
        action.sa_handler = detail::onStopSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
    auto* notifier = new QSocketNotifier(detail::stopPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [notifier, once, then = std::move(then)] {
                         char b = 0;
                         [[maybe_unused]] const ssize_t n = ::read(detail::stopPipe[0], &b, 1);
                         if (once)
                             notifier->setEnabled(false);
                         then(static_cast<unsigned char>(b));
                     });
    return true;
}

} // namespace kt90::cli

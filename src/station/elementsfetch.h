// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fetches the station's element set file ([Track] Elements URL) over HTTP
// or HTTPS and keeps it, written whole or not at all, so that the sets
// survive a dead network or a server that answers with something else.
//
//   when                         what happens
//   Configure(url, path, hours)  a fetch now when the kept file is missing
//                                or older than `hours`, else when it is
//   a fetch ends with 200 and    the file is replaced (atomically) and
//     at least one set           fetched() is emitted
//   any other end (no answer     the kept file stays; the reason is logged
//     in kTimeout, an HTTP        and the next try comes in kRetry, or at
//     error, more than kMaxBytes, the period when that is sooner
//     no set in it, a failed
//     write)
//   Configure("" , ...)          nothing is fetched any more
//
// Bounds: kMaxBytes (the field's whole catalogue is some 2 MB), kTimeout
// for a fetch without progress, and at most kMaxRedirects redirects, none
// from https to http.

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkReply;

class TElementsFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 16 << 20;
    static constexpr int kTimeoutMs = 60 * 1000;
    static constexpr int kRetryMs = 15 * 60 * 1000;
    static constexpr int kMaxRedirects = 3;

    explicit TElementsFetch(QObject* parent = nullptr);
    void Configure(const QString& url, const QString& path, int refreshHours);
    const QString& url() const { return fUrl; }

signals:
    void fetched(const QString& path);

private:
    void start();
    void finish(QNetworkReply* reply);
    void scheduleFrom(const QDateTime& last);

    QNetworkAccessManager fManager;
    QPointer<QNetworkReply> fReply;
    QTimer fTimer;
    QString fUrl, fPath;
    int fRefreshHours = 24;
};

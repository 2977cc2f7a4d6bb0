// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/elementsfetch.h"

#include "core/atomicfile.h"
#include "sky/elements.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcFetch, "kt90.sky", QtInfoMsg)

TElementsFetch::TElementsFetch(QObject* parent) : QObject(parent)
{
    fTimer.setSingleShot(true);
    connect(&fTimer, &QTimer::timeout, this, &TElementsFetch::start);
}

void TElementsFetch::Configure(const QString& url, const QString& path, int refreshHours)
{
    const bool same = url == fUrl && path == fPath && refreshHours == fRefreshHours;
    fUrl = url;
    fPath = path;
    fRefreshHours = refreshHours;
    if (same && fReply)
        return; // a fetch of it is under way
    if (fReply)
        fReply->abort();
    fTimer.stop();
    if (fUrl.isEmpty())
        return;
    const QFileInfo kept(fPath);
    if (kept.exists())
        scheduleFrom(kept.lastModified());
    else
        fTimer.start(0);
}

void TElementsFetch::scheduleFrom(const QDateTime& last)
{
    const qint64 due = last.msecsTo(QDateTime::currentDateTimeUtc());
    const qint64 period = qint64(fRefreshHours) * 3600 * 1000;
    fTimer.start(static_cast<int>(std::clamp<qint64>(period - due, 0, period)));
}

void TElementsFetch::start()
{
    QNetworkRequest request{QUrl(fUrl)};
    request.setTransferTimeout(kTimeoutMs);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = fManager.get(request);
    fReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBytes)
            reply->setProperty("tooLarge", true), reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void TElementsFetch::finish(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != fReply)
        return; // one that Configure replaced
    fReply.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString why;
    QByteArray body;
    if (reply->property("tooLarge").toBool())
        why = QStringLiteral("larger than %1 MiB").arg(kMaxBytes >> 20);
    else if (reply->error() != QNetworkReply::NoError)
        why = reply->errorString();
    else if (status != 200)
        why = QStringLiteral("HTTP status %1").arg(status);
    else
        body = reply->readAll();
    if (why.isEmpty()) {
        const kt90::sky::ElementFile file = kt90::sky::ReadElements(body.toStdString());
        if (file.sets.empty()) {
            why = QStringLiteral("no element set in its %1 bytes").arg(body.size());
        } else {
            try {
                kt90::WriteFileAtomically(fPath.toStdString(), body.constData(),
                                          static_cast<std::size_t>(body.size()));
                qCInfo(lcFetch, "fetched %s: %d element sets (%d left out) into %s",
                       qPrintable(fUrl), static_cast<int>(file.sets.size()),
                       static_cast<int>(file.problems.size()), qPrintable(fPath));
                scheduleFrom(QDateTime::currentDateTimeUtc());
                emit fetched(fPath);
                return;
            } catch (const std::exception& e) {
                why = QStringLiteral("cannot write %1: %2").arg(fPath, QString::fromUtf8(e.what()));
            }
        }
    }
    qCWarning(lcFetch, "fetching %s failed: %s; %s", qPrintable(fUrl), qPrintable(why),
              QFileInfo::exists(fPath) ? "the last good file is kept"
                                       : "no element sets from it yet");
    fTimer.start(static_cast<int>(std::min<qint64>(kRetryMs, qint64(fRefreshHours) * 3600 * 1000)));
}

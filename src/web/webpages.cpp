// SPDX-License-Identifier: GPL-3.0-or-later
// The web console's pages: their WebSockets, the commands they send, and
// the state pushed to them.
#include "web/webconsole.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

QByteArray TWebConsole::Compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QStringList TWebConsole::pages() const
{
    QStringList out;
    for (const auto& [socket, page] : fPages)
        out << page.peer;
    return out;
}

void TWebConsole::onWebSocket()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> ws = nextPendingWebSocketConnection();
        if (!ws)
            break;
        // (Who may open one is decided in handleRequest.)
        const QString peer = ws->peerAddress().toString();
        fUpgrading.erase(std::remove_if(fUpgrading.begin(), fUpgrading.end(),
                                        [&ws](const QPointer<QTcpSocket>& s) {
                                            return !s || (s->peerPort() == ws->peerPort() &&
                                                          s->peerAddress() == ws->peerAddress());
                                        }),
                         fUpgrading.end());
        QWebSocket* socket = ws.get();
        socket->setMaxAllowedIncomingMessageSize(kMaxMessage);
        socket->setMaxAllowedIncomingFrameSize(kMaxMessage);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this,
                [this, socket] { dropPage(socket, "the page's connection closed"); });
        connect(socket, &QWebSocket::bytesWritten, this, [this, socket] {
            const auto it = fPages.find(socket);
            if (it != fPages.end() && it->second.behind)
                sendState(it->second, QString::fromUtf8(fLastState));
        });
        fPages[socket] = Page{std::move(ws), peer};
        qCInfo(lcWeb, "page from %s opened", qPrintable(peer));
        answer(socket, Compact({{"state", fCommands.State(pages())}}));
        schedulePush(); // the others see one more page
    }
}

int TWebConsole::pagesAndUpgrades()
{
    fUpgrading.erase(std::remove(fUpgrading.begin(), fUpgrading.end(), nullptr), fUpgrading.end());
    return static_cast<int>(fPages.size() + fUpgrading.size());
}

void TWebConsole::onMessage(QWebSocket* socket, const QString& text)
{
    const QJsonObject command = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString cmd = command.value(QLatin1String("cmd")).toString();
    if (cmd == QLatin1String("hold")) {
        fCommands.Hold(socket);
        return;
    }
    const QJsonValue id = command.value(QLatin1String("id"));
    // Run outside the socket's own handling: the command may wait for the
    // link. A jog of a page that has gone meanwhile does not start.
    QTimer::singleShot(0, this,
                       [this, socket, command, cmd, id, guard = QPointer<QWebSocket>(socket)] {
                           const bool there = guard && fPages.count(socket);
                           if (!there && cmd == QLatin1String("jog"))
                               return;
                           QJsonObject r = fCommands.Run(command, socket);
                           r.insert("reply", id);
                           if (guard && fPages.count(socket))
                               answer(socket, Compact(r));
                       });
}

void TWebConsole::dropPage(QWebSocket* socket, const char* why)
{
    const auto it = fPages.find(socket);
    if (it == fPages.end())
        return;
    qCInfo(lcWeb, "page from %s closed", qPrintable(it->second.peer));
    fCommands.Release(socket, why);
    socket->disconnect(this);
    it->second.socket.release()->deleteLater();
    fPages.erase(it);
    schedulePush();
}

void TWebConsole::sendState(Page& page, const QString& text)
{
    page.behind = page.socket->bytesToWrite() > kPageBehind;
    if (!page.behind)
        page.socket->sendTextMessage(text);
}

void TWebConsole::answer(QWebSocket* socket, const QByteArray& reply)
{
    socket->sendTextMessage(QString::fromUtf8(reply));
    if (socket->bytesToWrite() <= kMaxUnread)
        return;
    fLog.Say("pages closed: they read nothing",
             QStringLiteral("page from %1 closed: it reads nothing of what it is sent")
                 .arg(fPages.at(socket).peer));
    socket->abort();
    dropPage(socket, "the page read nothing");
}

void TWebConsole::schedulePush()
{
    if (!fPush.isActive())
        fPush.start(0);
}

void TWebConsole::push()
{
    if (fPages.empty()) {
        fLastState.clear();
        return;
    }
    const QByteArray state = Compact({{"state", fCommands.State(pages())}});
    if (state == fLastState)
        return;
    fLastState = state;
    const QString text = QString::fromUtf8(state);
    for (auto& [socket, page] : fPages)
        sendState(page, text);
}

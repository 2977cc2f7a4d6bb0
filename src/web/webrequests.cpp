// SPDX-License-Identifier: GPL-3.0-or-later
// The web console's HTTP side: the page, the JSON API, the login and its
// sessions, and the way to the WebSocket.
#include "web/webconsole.h"

#include "web/password.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <functional>

// The page, compiled in (webpage.cpp).
extern const unsigned char kt90_web_page[];
extern const std::size_t kt90_web_page_size;

namespace {

using Status = QHttpServerResponder::StatusCode;

QByteArray pageText()
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(kt90_web_page),
                                   static_cast<qsizetype>(kt90_web_page_size));
}

// The value of a cookie in a Cookie header.
QByteArray cookie(const QByteArray& header, const QByteArray& name)
{
    for (const QByteArray& part : header.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith(name + '='))
            return p.mid(name.size() + 1);
    }
    return {};
}

// A browser says which site's page sends a request; another site's is
// refused. A client that is no browser sends none.
bool sameOrigin(const QByteArray& origin, const QByteArray& host)
{
    if (origin.isEmpty())
        return true;
    const QUrl o(QString::fromLatin1(origin));
    const QUrl h(QStringLiteral("//") + QString::fromLatin1(host));
    const int port = o.scheme() == QLatin1String("https") ? 443 : 80;
    return o.isValid() && h.isValid() && !o.host().isEmpty() &&
           !o.host().compare(h.host(), Qt::CaseInsensitive) && o.port(port) == h.port(port);
}

// The name the browser asked for, as the Host header gives it: a page of
// another site whose name was pointed at this address (DNS rebinding)
// names its own.
bool loopbackName(const QByteArray& host)
{
    const QUrl h(QStringLiteral("//") + QString::fromLatin1(host));
    if (!h.isValid() || h.host().isEmpty())
        return false;
    if (!h.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive))
        return true;
    const QHostAddress a(h.host());
    return !a.isNull() && a.isLoopback();
}

// Whether the request's length is said more than one way: two lengths, or a
// length beside chunks. A proxy in front may read such a request otherwise
// than we do, and the bytes one reader takes for a body the other runs as a
// request of its own, so HTTP/1.1 has it refused and the connection closed.
bool framingAmbiguous(const QHttpServerRequest& request)
{
    int lengths = 0;
    bool chunked = false;
    for (const auto& [name, value] : request.headers()) {
        if (!name.compare("Content-Length", Qt::CaseInsensitive))
            lengths += 1 + static_cast<int>(value.count(','));
        else if (!name.compare("Transfer-Encoding", Qt::CaseInsensitive))
            chunked = true;
    }
    return lengths > 1 || (lengths > 0 && chunked);
}

const char* const kRefusedConnection = "kt90refused";

const QByteArray kSessionCookie = "kt90session";

// Every answer of the API: never cached nor sniffed; with a cookie or a
// close when asked.
void writeJson(QHttpServerResponder& responder, const QJsonObject& o, Status status = Status::Ok,
               const std::vector<std::pair<QByteArray, QByteArray>>& extra = {})
{
    const QByteArray body = TWebConsole::Compact(o);
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : extra)
        responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(body);
}

} // namespace

bool TWebConsole::loginNeeded() const { return !fSettings.password.isEmpty(); }

bool TWebConsole::hostAllowed(const QByteArray& host) const
{
    // With a password the session cookie, which only our own pages hold,
    // does this.
    return loginNeeded() || loopbackName(host);
}

bool TWebConsole::sessionOf(const QByteArray& cookieHeader) const
{
    if (!loginNeeded())
        return true;
    const auto it = fSessions.find(cookie(cookieHeader, kSessionCookie));
    return it != fSessions.end() && it->second > fClock.elapsed();
}

QByteArray TWebConsole::newSession()
{
    const qint64 now = fClock.elapsed();
    for (auto it = fSessions.begin(); it != fSessions.end();)
        it = it->second <= now ? fSessions.erase(it) : std::next(it);
    if (static_cast<int>(fSessions.size()) >= kMaxSessions) {
        // The one that ends first gives way.
        auto oldest = fSessions.begin();
        for (auto it = fSessions.begin(); it != fSessions.end(); ++it)
            if (it->second < oldest->second)
                oldest = it;
        fSessions.erase(oldest);
    }
    QByteArray token(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()),
                                          token.size() / 4);
    token = token.toHex();
    fSessions[token] = now + kSessionMs;
    return token;
}

bool TWebConsole::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    using Method = QHttpServerRequest::Method;
    const QString path = request.url().path();
    const bool get = request.method() == Method::Get || request.method() == Method::Head;
    const bool post = request.method() == Method::Post;
    // What follows a request refused for its framing on the same connection
    // is not read as a request: it may be the body a proxy passed on.
    if (socket->property(kRefusedConnection).toBool())
        return true;
    if (framingAmbiguous(request)) {
        fLog.Say("requests refused: length said twice",
                 QStringLiteral("request from %1 refused: its length is said twice (two "
                                "Content-Length, or one beside Transfer-Encoding)")
                     .arg(request.remoteAddress().toString()));
        socket->setProperty(kRefusedConnection, true);
        QHttpServerResponder responder = makeResponder(request, socket);
        writeJson(responder,
                  {{"ok", false}, {"error", QStringLiteral("the request's length is said twice")}},
                  Status::BadRequest, {{"Connection", "close"}});
        socket->disconnectFromHost();
        return true;
    }
    if (auto* idle = socket->findChild<QTimer*>(QStringLiteral("kt90idle")))
        idle->start(kIdleMs);
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto answer = [&](const QJsonObject& o, Status status) {
        writeJson(responder, o, status);
    };
    const auto error = [&](const QString& why, Status status) {
        answer({{"ok", false}, {"error", why}}, status);
    };

    // A WebSocket is taken over by Qt's WebSocket server once this says
    // yes without answering; a no is answered (missingHandler) and closed.
    if (!request.value("Upgrade").isEmpty()) {
        const char* refusal =
            path != QLatin1String("/ws") ||
                    request.value("Upgrade").compare("websocket", Qt::CaseInsensitive)
                ? "no such socket"
            : !sameOrigin(request.value("Origin"), request.value("Host")) ? "another site's page"
            : !sessionOf(request.value("Cookie"))                         ? "not logged in"
            : !hostAllowed(request.value("Host"))                         ? "not a loopback name"
            : pagesAndUpgrades() >= kMaxPages                             ? "too many pages"
                                                                          : nullptr;
        if (!refusal) {
            delete socket->findChild<QTimer*>(QStringLiteral("kt90idle")); // a page stays
            fUpgrading.emplace_back(socket);
            return true;
        }
        fLog.Say(std::string("pages refused: ") + refusal,
                 QStringLiteral("page from %1 refused: %2")
                     .arg(request.remoteAddress().toString(), QLatin1String(refusal)));
        error(QString::fromLatin1(refusal), Status::Forbidden);
        fRefused = socket;
        return false;
    }
    if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
        if (!get)
            return error(QStringLiteral("GET the page"), Status::MethodNotAllowed), true;
        responder.write(pageText(),
                        {{"Content-Type", "text/html; charset=utf-8"},
                         {"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"},
                         {"Referrer-Policy", "no-referrer"},
                         {"Content-Security-Policy",
                          "default-src 'none'; script-src 'unsafe-inline'; style-src "
                          "'unsafe-inline'; img-src data:; connect-src 'self'; "
                          "frame-ancestors 'none'; form-action 'none'; base-uri 'none'"}});
        return true;
    }
    if (!path.startsWith(QLatin1String("/api/")))
        return error(QStringLiteral("no such page"), Status::NotFound), true;

    // Another site's page may not act here in the browser's name.
    if (!get && !sameOrigin(request.value("Origin"), request.value("Host")))
        return error(QStringLiteral("a request from another site's page"), Status::Forbidden), true;
    const QString name = path.mid(5);
    if (name == QLatin1String("login")) {
        if (!post)
            return error(QStringLiteral("POST the password"), Status::MethodNotAllowed), true;
        login(request, socket);
        return true;
    }
    if (name == QLatin1String("logout") && post) {
        fSessions.erase(cookie(request.value("Cookie"), kSessionCookie));
        writeJson(
            responder, {{"ok", true}}, Status::Ok,
            {{"Set-Cookie", kSessionCookie + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"}});
        return true;
    }
    if (!sessionOf(request.value("Cookie")))
        return error(QStringLiteral("log in first"), Status::Unauthorized), true;
    if (!hostAllowed(request.value("Host")))
        return error(QStringLiteral("without a password the console answers only to a loopback "
                                    "name (127.0.0.1, [::1], localhost)"),
                     Status::Forbidden),
               true;
    if (name == QLatin1String("state") && get) {
        answer(fCommands.State(pages()), Status::Ok);
        return true;
    }
    if (name == QLatin1String("sky") && get) {
        answer(fCommands.Sky(), Status::Ok);
        return true;
    }
    static const QStringList commands{QStringLiteral("goto"),    QStringLiteral("stop"),
                                      QStringLiteral("park"),    QStringLiteral("outputs"),
                                      QStringLiteral("presets"), QStringLiteral("jog"),
                                      QStringLiteral("track")};
    if (name == QLatin1String("presets") && get) {
        answer({{"presets", fCommands.Presets()}}, Status::Ok);
        return true;
    }
    if (!commands.contains(name))
        return error(QStringLiteral("no such request"), Status::NotFound), true;
    if (!post)
        return error(QStringLiteral("POST a command"), Status::MethodNotAllowed), true;
    QJsonObject command;
    if (!request.body().trimmed().isEmpty()) {
        QJsonParseError parsed;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &parsed);
        if (!doc.isObject())
            return error(QStringLiteral("the body is no JSON object"), Status::BadRequest), true;
        command = doc.object();
    }
    command.insert("cmd", name);
    runLater(command, request, socket);
    return true;
}

void TWebConsole::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (std::exchange(fRefused, nullptr) != socket) // answered already
        makeResponder(request, socket).write(Status::NotFound);
}

void TWebConsole::runLater(const QJsonObject& command, const QHttpServerRequest& request,
                           QTcpSocket* socket)
{
    // The command may wait for the link; it runs outside the server's own
    // handling of the socket, and answers only a browser still there.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QTimer::singleShot(0, this, [this, command, responder, guard = QPointer<QTcpSocket>(socket)] {
        const QJsonObject r = fCommands.Run(command, nullptr);
        if (guard)
            writeJson(*responder, r,
                      r.value(QLatin1String("ok")).toBool() ? Status::Ok : Status::Conflict);
    });
}

void TWebConsole::login(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<QTcpSocket> guard(socket);
    const QString peer = request.remoteAddress().toString();
    if (!loginNeeded()) {
        writeJson(*responder, {{"ok", true}});
        return;
    }
    const bool suspect = failedLately(peer);
    int& atOnce = fLoginsAtOnce[suspect];
    if (atOnce >= kMaxLoginsAtOnce) {
        writeJson(*responder,
                  {{"ok", false}, {"error", QStringLiteral("too many logins at once; try again")}},
                  Status::TooManyRequests);
        return;
    }
    ++atOnce;
    const QByteArray password = QJsonDocument::fromJson(request.body())
                                    .object()
                                    .value(QLatin1String("password"))
                                    .toString()
                                    .toUtf8();
    const QString stored = fSettings.password;
    const qint64 asked = fClock.elapsed();
    // The hash is slow on purpose: it runs beside the event loop, which
    // keeps the link's timing. Only the password and the hash cross to it.
    const std::function<void(bool)> answer = [=](bool right) {
        --fLoginsAtOnce[suspect];
        if (right) {
            if (guard)
                writeJson(*responder, {{"ok", true}}, Status::Ok,
                          {{"Set-Cookie", kSessionCookie + '=' + newSession() +
                                              "; Path=/; HttpOnly; SameSite=Strict" +
                                              (fSettings.tls() ? "; Secure" : "")}});
            return;
        }
        fLog.Say("wrong passwords", QStringLiteral("a wrong password from %1").arg(peer));
        if (!fFailed.count(peer) && static_cast<int>(fFailed.size()) >= kMaxFailedAddresses)
            fFailed.erase(
                std::min_element(fFailed.begin(), fFailed.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; }));
        fFailed[peer] = fClock.elapsed();
        const qint64 left = std::max<qint64>(0, kWrongPasswordMs - (fClock.elapsed() - asked));
        QTimer::singleShot(left, this, [responder, guard] {
            if (guard)
                writeJson(*responder, {{"ok", false}, {"error", QStringLiteral("wrong password")}},
                          Status::Forbidden);
        });
    };
    const quint64 id = ++fLoginCount;
    fLoginAnswers[id] = answer;
    fHashing.start([this, id, password, stored] {
        const bool right = PasswordMatches(password, stored);
        QMetaObject::invokeMethod(this, [this, id, right] {
            const auto it = fLoginAnswers.find(id);
            if (it == fLoginAnswers.end())
                return;
            const std::function<void(bool)> f = std::move(it->second);
            fLoginAnswers.erase(it);
            f(right);
        });
    });
}

bool TWebConsole::failedLately(const QString& peer)
{
    const auto it = fFailed.find(peer);
    if (it == fFailed.end())
        return false;
    if (fClock.elapsed() - it->second < kFailedLatelyMs)
        return true;
    fFailed.erase(it);
    return false;
}

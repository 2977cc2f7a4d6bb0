// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/websettings.h"

#include "core/settingskeys.h"
#include "rotctld/rotctlserver.h"
#include "web/password.h"

#include <QFile>

TWebSettings TWebSettings::Read(const kt90::IniDocument& ini)
{
    namespace settings = kt90::settings;
    namespace k = settings::keys;
    const auto text = [&](const settings::Key& key) {
        return QString::fromStdString(settings::Text(ini, key)).trimmed();
    };
    TWebSettings s;
    s.bind = text(k::WebBind);
    s.port = static_cast<quint16>(settings::Integer(ini, k::WebPort));
    s.allow = text(k::WebAllow);
    s.password = text(k::WebPassword);
    s.certificate = text(k::WebCertificate);
    s.key = text(k::WebKey);
    return s;
}

QHostAddress TWebSettings::ListenAddress(const TClientFilter& filter) const
{
    // Beyond this computer only those named, and only with a login.
    const QHostAddress address = BindAddress(bind);
    return !address.isNull() && !address.isLoopback() &&
                   (!filter.Open() || !IsPasswordHash(password))
               ? QHostAddress(QHostAddress::LocalHost)
               : address;
}

QStringList TWebSettings::Refusals() const
{
    if (!enabled())
        return {};
    QStringList out = TClientFilter::Refusals(QStringLiteral("Web"), allow);
    if (!password.isEmpty() && !IsPasswordHash(password))
        out << QStringLiteral("[Web] Password: not a hash that kt90rotd --hash-password writes");
    QSslCertificate readCertificate;
    QSslKey readKey;
    if (tls() && (certificate.isEmpty() || key.isEmpty()))
        out << QStringLiteral("[Web] Certificate and Key go together");
    else if (const QString why = tls() ? ReadTls(readCertificate, readKey) : QString();
             !why.isEmpty())
        out << QStringLiteral("[Web] Certificate, Key: %1").arg(why);
    if (BindAddress(bind).isNull())
        out << QStringLiteral("[Web] Bind: \"%1\" is no address").arg(bind);
    return out;
}

QString TWebSettings::ReadTls(QSslCertificate& readCertificate, QSslKey& readKey) const
{
    QString why;
    const auto read = [&why](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("%1: %2").arg(path, f.errorString());
            return QByteArray();
        }
        return f.read(1 << 20);
    };
    readCertificate = QSslCertificate(read(certificate), QSsl::Pem);
    if (!why.isEmpty())
        return why;
    const QByteArray keyText = read(key);
    if (!why.isEmpty())
        return why;
    readKey = QSslKey();
    for (const QSsl::KeyAlgorithm a : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa})
        if (readKey.isNull())
            readKey = QSslKey(keyText, a, QSsl::Pem);
    if (readCertificate.isNull())
        return certificate + QStringLiteral(": no PEM certificate");
    if (readKey.isNull())
        return key + QStringLiteral(": no PEM private key (without a passphrase)");
    return {};
}

QStringList TWebSettings::Warnings() const
{
    QStringList out;
    const QHostAddress address = BindAddress(bind);
    if (Refusals().isEmpty() && enabled() && ListenAddress(TClientFilter::Parse(allow)) != address)
        out << QStringLiteral("[Web] Bind: %1 needs Allow (the client networks) and Password; "
                              "the web console listens on loopback")
                   .arg(bind);
    return out;
}

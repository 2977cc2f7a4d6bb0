// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web console's part of the settings file, section "Web".

#include "core/inifile.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

class TClientFilter;

struct TWebSettings {
    QString bind = QStringLiteral("127.0.0.1");
    quint16 port = 7070; // 0: off
    QString allow;       // networks beyond loopback
    QString password;    // a hash (see password.h); empty: no login
    QString certificate, key;

    static TWebSettings Read(const kt90::IniDocument& ini);
    bool enabled() const { return port != 0; }
    bool tls() const { return !certificate.isEmpty() || !key.isEmpty(); }
    // Certificate and Key as the console serves them; why they cannot, or
    // empty.
    QString ReadTls(QSslCertificate& certificate, QSslKey& privateKey) const;
    // What keeps the console from starting with these (the files of
    // Certificate and Key read too), each as "[Web] Key: why".
    QStringList Refusals() const;
    // What it does instead of what it was told, when it can start.
    QStringList Warnings() const;
    // Where it listens: beyond loopback only with Allow and a password;
    // null when Bind is no address.
    QHostAddress ListenAddress(const TClientFilter& filter) const;
};

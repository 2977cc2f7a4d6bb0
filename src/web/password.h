// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web console's password, kept in the settings file as a salted,
// slow hash: "pbkdf2-sha256:ITERATIONS:SALT:HASH" (salt and hash in base 64).

#include <QByteArray>
#include <QString>

QString HashPassword(const QByteArray& password);
bool IsPasswordHash(const QString& stored);
// Constant time in the hash's bytes; false for anything not a hash.
bool PasswordMatches(const QByteArray& password, const QString& stored);

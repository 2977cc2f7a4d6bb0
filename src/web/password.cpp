// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/password.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <optional>

namespace {

constexpr int kIterations = 200000;
constexpr int kHashBytes = 32;
const QLatin1String kScheme("pbkdf2-sha256");

struct Parts {
    int iterations;
    QByteArray salt, hash;
};

std::optional<Parts> parse(const QString& stored)
{
    const QStringList p = stored.trimmed().split(QLatin1Char(':'));
    if (p.size() != 4 || p[0] != kScheme)
        return std::nullopt;
    bool ok = false;
    const int iterations = p[1].toInt(&ok);
    // Bounded, so that a hand-edited file cannot make each login take hours.
    if (!ok || iterations < 1000 || iterations > 10000000)
        return std::nullopt;
    const auto salt =
        QByteArray::fromBase64Encoding(p[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash =
        QByteArray::fromBase64Encoding(p[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.size() < 8 || hash.decoded.size() != kHashBytes)
        return std::nullopt;
    return Parts{iterations, *salt, *hash};
}

QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt,
                                              iterations, kHashBytes);
}

} // namespace

QString HashPassword(const QByteArray& password)
{
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(kScheme)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(derive(password, salt, kIterations).toBase64()));
}

bool IsPasswordHash(const QString& stored) { return parse(stored).has_value(); }

bool PasswordMatches(const QByteArray& password, const QString& stored)
{
    const auto p = parse(stored);
    if (!p)
        return false;
    const QByteArray got = derive(password, p->salt, p->iterations);
    unsigned char diff = 0;
    for (int i = 0; i < kHashBytes; ++i)
        diff |= static_cast<unsigned char>(got[i] ^ p->hash[i]);
    return diff == 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/motorspeeds.h"

#include "core/atomicfile.h"
#include "core/filereading.h"
#include "core/inifile.h"
#include "link/pointing.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcSpeeds, "kt90.station", QtInfoMsg)

namespace {
const char* const kSection = "Measured";
const char* const kNames[2] = {"Azimuth speed", "Elevation speed"};
// What a motor of the KT-90 may turn; a kept figure outside is not taken.
constexpr double kLowest = 0.05, kHighest = 60;
} // namespace

TMotorSpeeds::TMotorSpeeds(TDeviceLink& link, const QString& path, QObject* parent)
    : QObject(parent), fLink(link), fPath(path)
{
    fClock.start();
    const kt90::FileRead kept = kt90::ReadRegularFile(path.toStdString(), 4096);
    if (kept.problem.empty()) {
        const kt90::IniDocument ini(kept.bytes);
        for (int axis = 0; axis < 2; ++axis) {
            bool ok = false;
            const double v = QString::fromStdString(ini.value(kSection, kNames[axis]).value_or(""))
                                 .toDouble(&ok);
            if (ok && v >= kLowest && v <= kHighest)
                fKept[axis] = v;
        }
        if (fKept[0] || fKept[1])
            qCInfo(lcSpeeds, "the motors' speeds as measured before: %s (%s)", qPrintable(Text()),
                   qPrintable(path));
    }
    connect(&fLink, &TDeviceLink::pollCycleEnded, this, &TMotorSpeeds::reading);
}

QString TMotorSpeeds::Text() const
{
    const auto one = [](const char* axis, const std::optional<double>& v) {
        return v ? QStringLiteral("%1 %2°/s").arg(QLatin1String(axis)).arg(*v, 0, 'f', 2)
                 : QStringLiteral("%1 not yet measured").arg(QLatin1String(axis));
    };
    return one("azimuth", fKept[0]) + QStringLiteral(", ") + one("elevation", fKept[1]);
}

void TMotorSpeeds::reading()
{
    const TPointing pointing(fLink);
    const kt90::RotatorAxes axes = pointing.Axes();
    if (!pointing.PositionReadable() || axes.az < 0 || axes.el < 0)
        return;
    const double t = static_cast<double>(fClock.elapsed()) / 1000;
    const std::optional<kt90::Frame>& heading = fLink.motion().Heading();
    bool changed = false;
    const int motors[2] = {axes.az, axes.el};
    for (int axis = 0; axis < 2; ++axis) {
        const int motor = motors[axis];
        // The controller's own reading against its own target: no offsets.
        const double angle = motor == 0 ? fLink.fAz() : fLink.fEl();
        const std::optional<double> to =
            heading ? kt90::setPositionAngle(*heading, motor) : std::nullopt;
        // No target known (a jog, the controller's own keys): running free.
        const double left = to ? std::fabs(*to - angle) : std::numeric_limits<double>::infinity();
        const std::optional<double> speed = fMeters[axis].Feed(t, angle, left);
        if (speed && *speed >= kLowest && *speed <= kHighest &&
            (!fKept[axis] || *speed > *fKept[axis] * 1.02)) {
            fKept[axis] = *speed;
            changed = true;
        }
    }
    if (changed)
        keep();
}

void TMotorSpeeds::keep()
{
    std::string text = std::string("[") + kSection + "]\n";
    for (int axis = 0; axis < 2; ++axis)
        if (fKept[axis])
            text += std::string(kNames[axis]) + "=" +
                    QString::number(*fKept[axis], 'f', 2).toStdString() + "\n";
    qCInfo(lcSpeeds, "measured the motors' speeds: %s", qPrintable(Text()));
    try {
        kt90::WriteFileAtomically(fPath.toStdString(), text.data(), text.size());
    } catch (const std::exception& e) {
        qCWarning(lcSpeeds, "the measured speeds are used but not kept: %s", e.what());
    }
    emit measured();
}

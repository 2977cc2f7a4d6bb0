// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The motors' speeds as the station learns them from its own readings
// (core/speedmeter.h), kept in a small file so that a restart plans with
// them at once. A speed measured faster than the one kept by more than 2 %
// replaces it; delete the file to learn them afresh (a slower gear).
//
//   [Measured]
//   Azimuth speed=5.93
//   Elevation speed=5.97

#include "core/speedmeter.h"
#include "link/devicelink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

class TMotorSpeeds : public QObject {
    Q_OBJECT
public:
    // `path`: the file they are kept in (read now).
    TMotorSpeeds(TDeviceLink& link, const QString& path, QObject* parent = nullptr);
    std::optional<double> Azimuth() const { return fKept[0]; }
    std::optional<double> Elevation() const { return fKept[1]; }
    // "azimuth 5.9°/s, elevation not yet measured".
    QString Text() const;

signals:
    // A speed measured, and kept (a file that cannot be written is logged).
    void measured();

private:
    void reading();
    void keep();

    TDeviceLink& fLink;
    QString fPath;
    QElapsedTimer fClock;
    kt90::SpeedMeter fMeters[2]; // azimuth, elevation
    std::optional<double> fKept[2];
};

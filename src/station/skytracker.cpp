// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/skytracker.h"

#include "core/frames.h"
#include "link/pointing.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcTrack, "kt90.track", QtInfoMsg)

using namespace kt90::sky;

namespace {

QString when(double t) { return QString::fromStdString(IsoText(t)); }

} // namespace

TSkyTracker::TSkyTracker(TDeviceLink& link, Clock clock, QObject* parent)
    : QObject(parent), fLink(link), fClock(std::move(clock))
{
    fTimer.setInterval(1000);
    connect(&fTimer, &QTimer::timeout, this, &TSkyTracker::tick);
}

void TSkyTracker::Configure(const TrackSettings& s)
{
    fSettings = s;
    fPlanned.reset();
    fHeld = false;
    fNoPassUntil = 0;
    fOff = s.follow.empty() || !s.observer;
    if (s.follow.empty()) {
        // The station that follows nothing says nothing of it.
        fTimer.stop();
        fStatus = QStringLiteral("off: nothing to follow ([Track] Follow)");
        emit statusChanged(fStatus);
        return;
    }
    if (!s.observer) {
        fTimer.stop();
        say(QStringLiteral("off: the station's place is not set"));
        return;
    }
    fTimer.start();
    say(QStringLiteral("looking for the next pass"));
    tick();
}

void TSkyTracker::OperatorTook(const QString& who)
{
    if (fOff || fHeld || !fPlanned)
        return;
    fHeld = true;
    say(QStringLiteral("held: the antenna is %1's until %2 sets at %3")
            .arg(who, QString::fromStdString(fPlanned->name), when(fPlanned->pass.los)));
}

void TSkyTracker::OperatorStopped()
{
    if (fOff)
        return;
    fOff = true;
    fTimer.stop();
    fPlanned.reset();
    say(QStringLiteral("off: stopped by an operator; SIGHUP follows again"));
}

void TSkyTracker::say(const QString& status)
{
    if (status == fStatus)
        return;
    fStatus = status;
    qCInfo(lcTrack, "tracking: %s", qPrintable(status));
    emit statusChanged(status);
}

kt90::Pose TSkyTracker::antenna() const
{
    const kt90::RotatorAxes axes = TPointing(fLink).Axes();
    const double motor[2] = {fLink.fAz(), fLink.fEl()};
    return {motor[axes.az], motor[axes.el]};
}

void TSkyTracker::send(const kt90::Pose& p)
{
    if (!fLink.Ready())
        return;
    const kt90::RotatorAxes axes = TPointing(fLink).Axes();
    double motor[2];
    motor[axes.az] = p.az;
    motor[axes.el] = p.el;
    fLink.SendCommand(kt90::TrackerSetPosition(motor[0], motor[1]), 0);
}

bool TSkyTracker::choose(double now)
{
    const Observer& at = *fSettings.observer;
    const HorizonMask* horizon = fSettings.horizon ? &*fSettings.horizon : nullptr;
    std::optional<Planned> best;
    const Elements* bestSet = nullptr;
    for (const std::string& target : fSettings.follow) {
        std::string why;
        const Elements* e = FindSet(fSettings.sets, target, why);
        if (!e)
            continue;
        const Orbit orbit(*e);
        const PassList list =
            SatellitePasses(orbit, at, now, now + kHorizonSeconds, fSettings.minElevation, horizon);
        if (list.passes.empty())
            continue;
        const Pass& p = list.passes.front();
        // The first of the list that is up, else the first to rise.
        if (!best || (p.aos <= now && best->pass.aos > now) ||
            (p.aos > now && best->pass.aos > now && p.aos < best->pass.aos)) {
            best = Planned{(e->name.empty() ? std::to_string(e->catalog) : e->name) + " (" +
                               std::to_string(e->catalog) + ")",
                           p,
                           std::max(p.aos, now),
                           {}};
            bestSet = e;
        }
        if (p.aos <= now)
            break;
    }
    if (!best)
        return false;
    // The track a second apart, and its plan from where the antenna is.
    std::vector<kt90::SkyDirection> track;
    const Orbit orbit(*bestSet);
    for (double t = best->start; t <= best->pass.los; t += 1.0) {
        OrbitError error;
        const Look l = SatelliteLook(orbit, at, t, error);
        if (error != OrbitError::None)
            break;
        track.push_back({l.azimuth, l.elevation});
    }
    const TPointing pointing(fLink);
    const kt90::RotatorAxes axes = pointing.Axes();
    kt90::MotorRanges motors;
    std::tie(motors.azLow, motors.azHigh) = pointing.Range(axes.az);
    std::tie(motors.elLow, motors.elHigh) = pointing.Range(axes.el);
    motors.azSpeed = fSettings.azSpeed;
    motors.elSpeed = fSettings.elSpeed;
    best->plan = kt90::PlanPass(track, motors, horizon ? *horizon : kt90::HorizonMask(), antenna(),
                                best->start - now);
    fPlanned = std::move(best);
    fFirstSent = false;
    fLastIndex = -1;
    const bool flips = fPlanned->plan.flipped;
    say(QStringLiteral("%1 %2: AOS %3, highest %4° at %5, LOS %6%7")
            .arg(fPlanned->start > now ? QStringLiteral("waiting for")
                                       : QStringLiteral("following"),
                 QString::fromStdString(fPlanned->name), when(fPlanned->pass.aos))
            .arg(fPlanned->pass.maxElevation, 0, 'f', 1)
            .arg(when(fPlanned->pass.tca), when(fPlanned->pass.los),
                 flips ? QStringLiteral(", over the zenith (flip)") : QString()));
    return true;
}

void TSkyTracker::tick()
{
    if (fOff)
        return;
    const double now = fClock();
    if (!fLink.ConfigurationKnown()) {
        say(QStringLiteral("waiting for the controller's configuration"));
        return;
    }
    if (fPlanned && now > fPlanned->start + static_cast<double>(fPlanned->plan.poses.size())) {
        // The pass has set.
        if (fSettings.parkAfterPass && !fHeld)
            send({fSettings.parkAz, fSettings.parkEl});
        fPlanned.reset();
        fHeld = false;
    }
    if (!fPlanned) {
        if (now < fNoPassUntil)
            return;
        if (!choose(now)) {
            fNoPassUntil = now + 3600;
            say(QStringLiteral("no pass of the list within a day; looking again in an hour"));
            return;
        }
    }
    if (fHeld || fPlanned->plan.poses.empty())
        return;
    const auto& poses = fPlanned->plan.poses;
    if (now < fPlanned->start) {
        // Off to the first pose once the motors need the time left.
        const kt90::Pose first = poses.front().pose, at = antenna();
        const double need = std::max(std::fabs(first.az - at.az) / fSettings.azSpeed,
                                     std::fabs(first.el - at.el) / fSettings.elSpeed);
        if (!fFirstSent && now + need + 10 >= fPlanned->start) {
            send(first);
            fFirstSent = fLink.Written();
        }
        return;
    }
    const long index = std::min(static_cast<long>(poses.size()) - 1,
                                static_cast<long>(std::lround(now + kLead - fPlanned->start)));
    if (index == fLastIndex)
        return;
    fLastIndex = index;
    say(QStringLiteral("following %1 until %2")
            .arg(QString::fromStdString(fPlanned->name), when(fPlanned->pass.los)));
    send(poses[static_cast<std::size_t>(index)].pose);
}

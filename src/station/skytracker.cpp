// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/skytracker.h"

#include "core/frames.h"
#include "link/pointing.h"
#include "station/background.h"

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
    connect(&fPlanWatcher, &QFutureWatcherBase::finished, this, &TSkyTracker::planned);
    connect(&fModesWatcher, &QFutureWatcherBase::finished, this, [this] {
        const std::vector<QString> modes = fModesWatcher.result();
        for (std::size_t i = 0; i < modes.size() && i < fUpcoming.size(); ++i)
            fUpcoming[i].mode = modes[i];
    });
}

void TSkyTracker::Configure(const TrackSettings& s)
{
    fSettings = s;
    restart();
}

void TSkyTracker::HandBack()
{
    // Already following, or nothing to follow: nothing changes.
    if (!fHeld && !(fOff && fStopped))
        return;
    restart();
}

void TSkyTracker::restart()
{
    const TrackSettings& s = fSettings;
    fPlanned.reset();
    fStopped = false;
    fHeld = false;
    fParkOwed = false;
    fLastSent.reset();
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
    fStopped = true;
    say(QStringLiteral("off: stopped by an operator; Track hands the antenna back"));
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
    const TPointing pointing(fLink);
    const kt90::RotatorAxes axes = pointing.Axes();
    return {pointing.Reading(axes.az), pointing.Reading(axes.el)};
}

bool TSkyTracker::send(const kt90::Pose& p)
{
    if (!fLink.Ready())
        return false;
    // Not outside the minute's window, and not for less than the tolerance
    // (nor for what the frame's tenths of a degree cannot tell apart).
    const double now = fClock();
    const int second = static_cast<int>(std::fmod(now, 60.0));
    if (fSettings.window &&
        !(second >= fSettings.window->first && second < fSettings.window->second))
        return false;
    if (fLastSent && std::max(std::fabs(p.az - fLastSent->az), std::fabs(p.el - fLastSent->el)) <
                         std::max(fSettings.tolerance, 0.05))
        return true;
    TPointing pointing(fLink);
    pointing.SetHorizon(fSettings.horizon);
    const kt90::RotatorAxes axes = pointing.Axes();
    TPointing::Target target;
    target.motor[axes.az] = p.az;
    target.motor[axes.el] = p.el;
    fLink.SendLegs(pointing.Frames(target));
    if (!fLink.Written())
        return false;
    fLastSent = p;
    emit sent(p.az, p.el);
    return true;
}

kt90::Pose TSkyTracker::bodyPose(double t) const
{
    const Look l = BodyLook(*fPlanned->body, *fSettings.observer, t);
    const TPointing pointing(fLink);
    const auto [low, high] = pointing.Range(pointing.Axes().az);
    const auto [elLow, elHigh] = pointing.Range(pointing.Axes().el);
    const double toward = fLastSent ? fLastSent->az : fPlanned->bodyTurn;
    const double az = kt90::EquivalentAzimuth(l.azimuth, low, high, toward).value_or(l.azimuth);
    const double floor = fSettings.horizon ? fSettings.horizon->At(l.azimuth) : -90.0;
    return {az, std::clamp(std::max(l.elevation, floor), elLow, elHigh)};
}

void TSkyTracker::planBody(Planned& p, double now) const
{
    // Its azimuth from rise to set, a minute apart, in one continuous turn;
    // of that way's turns by 360°, the one within the limits nearest the
    // antenna (or, none within, the one longest within).
    const TPointing pointing(fLink);
    const auto [low, high] = pointing.Range(pointing.Axes().az);
    std::vector<double> way;
    for (double t = p.start; t <= p.pass.los + 60; t += 60) {
        const double az = BodyLook(*p.body, *fSettings.observer, std::min(t, p.pass.los)).azimuth;
        way.push_back(way.empty() ? az : way.back() + std::remainder(az - way.back(), 360.0));
    }
    const double from = antenna().az;
    double best = way.front(), bestScore = -1e9;
    for (int k = -3; k <= 3; ++k) {
        int inside = 0;
        for (const double az : way)
            inside += az + 360 * k >= low && az + 360 * k <= high;
        const double score = inside * 1000.0 - std::fabs(way.front() + 360 * k - from);
        if (score > bestScore) {
            bestScore = score;
            best = way.front() + 360 * k;
        }
    }
    p.bodyTurn = best;
    (void)now;
}

bool TSkyTracker::choose(double now)
{
    const Observer& at = *fSettings.observer;
    const HorizonMask* horizon = fSettings.horizon ? &*fSettings.horizon : nullptr;
    std::optional<Planned> best;
    const Elements* bestSet = nullptr;
    for (const std::string& target : fSettings.follow) {
        const std::optional<Body> body = BodyNamed(target);
        std::string why;
        const Elements* e = body ? nullptr : FindSet(fSettings.sets, target, why);
        if (!body && !e)
            continue;
        const PassList list = body ? BodyPasses(*body, at, now, now + kHorizonSeconds,
                                                fSettings.minElevation, horizon)
                                   : SatellitePasses(Orbit(*e), at, now, now + kHorizonSeconds,
                                                     fSettings.minElevation, horizon);
        if (list.passes.empty())
            continue;
        const Pass& p = list.passes.front();
        // The first of the list that is up, else the first to rise.
        if (!best || (p.aos <= now && best->pass.aos > now) ||
            (p.aos > now && best->pass.aos > now && p.aos < best->pass.aos)) {
            best = Planned{};
            best->name = body ? std::string("the ") + Name(*body)
                              : (e->name.empty() ? std::to_string(e->catalog) : e->name) + " (" +
                                    std::to_string(e->catalog) + ")";
            best->pass = p;
            best->start = std::max(p.aos, now);
            best->end = p.los;
            best->body = body;
            bestSet = e;
        }
        if (p.aos <= now)
            break;
    }
    refreshUpcoming(now);
    fActual.clear();
    if (!best)
        return false;
    fFirstSent = false;
    fLastIndex = -1;
    fLastSent.reset();
    if (best->body) {
        planBody(*best, now);
        fPlanned = std::move(best);
        say(QStringLiteral("%1 %2: rises %3, highest %4° at %5, sets %6")
                .arg(fPlanned->start > now ? QStringLiteral("waiting for")
                                           : QStringLiteral("following"),
                     QString::fromStdString(fPlanned->name), when(fPlanned->pass.aos))
                .arg(fPlanned->pass.maxElevation, 0, 'f', 1)
                .arg(when(fPlanned->pass.tca), when(fPlanned->pass.los)));
        return true;
    }
    // The track a second apart, planned from where the antenna is, off the
    // event thread: nothing is sent until the plan is there.
    best->track = SatelliteTrack(*bestSet, at, best->start, best->pass.los);
    best->planning = true;
    fPlanned = std::move(best);
    const kt90::Pose from = antenna();
    fPlanWatcher.setFuture(InBackground([track = fPlanned->track, motors = motorRanges(),
                                         mask = horizon ? *horizon : kt90::HorizonMask(), from,
                                         lead = fPlanned->start - now] {
        return kt90::PlanPass(track, motors, mask, from, lead);
    }));
    say(QStringLiteral("planning the pass of %1").arg(QString::fromStdString(fPlanned->name)));
    return true;
}

kt90::MotorRanges TSkyTracker::motorRanges() const
{
    const TPointing pointing(fLink);
    const kt90::RotatorAxes axes = pointing.Axes();
    kt90::MotorRanges motors;
    std::tie(motors.azLow, motors.azHigh) = pointing.Range(axes.az);
    std::tie(motors.elLow, motors.elHigh) = pointing.Range(axes.el);
    motors.azSpeed = fSettings.azSpeed;
    motors.elSpeed = fSettings.elSpeed;
    return motors;
}

void TSkyTracker::planned()
{
    if (!fPlanned || !fPlanned->planning)
        return;
    fPlanned->planning = false;
    fPlanned->plan = fPlanWatcher.result();
    fPlanned->end = fPlanned->start + static_cast<double>(fPlanned->plan.poses.size());
    const bool flips = fPlanned->plan.flipped;
    say(QStringLiteral("%1 %2: AOS %3, highest %4° at %5, LOS %6%7")
            .arg(fPlanned->start > fClock() ? QStringLiteral("waiting for")
                                            : QStringLiteral("following"),
                 QString::fromStdString(fPlanned->name), when(fPlanned->pass.aos))
            .arg(fPlanned->pass.maxElevation, 0, 'f', 1)
            .arg(when(fPlanned->pass.tca), when(fPlanned->pass.los),
                 flips ? QStringLiteral(", over the zenith (flip)") : QString()));
    tick();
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
    if (fPlanned && now > fPlanned->end) {
        // The pass has set.
        fParkOwed = fSettings.parkAfterPass && !fHeld;
        fPlanned.reset();
        fHeld = false;
        fLastSent.reset();
    }
    if (fParkOwed && !fPlanned && send({fSettings.parkAz, fSettings.parkEl}))
        fParkOwed = false;
    if (!fPlanned) {
        if (now < fNoPassUntil)
            return;
        if (!choose(now)) {
            fNoPassUntil = now + 3600;
            say(QStringLiteral("no pass of the list within a day; looking again in an hour"));
            return;
        }
    }
    if (now - fUpcomingAt > kListSeconds)
        refreshUpcoming(now);
    // Where the antenna points while the pass is up, every fifth second.
    if (now >= fPlanned->start && TPointing(fLink).PositionReadable() &&
        (fActual.empty() || now - fActualAt >= 5)) {
        fActualAt = now;
        fActual.push_back(kt90::PointedAt(antenna()));
    }
    if (fHeld || (!fPlanned->body && fPlanned->plan.poses.empty()))
        return;
    const auto& poses = fPlanned->plan.poses;
    if (now < fPlanned->start) {
        // Off to the first pose once the motors need the time left.
        const kt90::Pose first = fPlanned->body ? bodyPose(fPlanned->start) : poses.front().pose;
        const kt90::Pose at = antenna();
        const double need = std::max(std::fabs(first.az - at.az) / fSettings.azSpeed,
                                     std::fabs(first.el - at.el) / fSettings.elSpeed);
        if (!fFirstSent && now + need + 10 >= fPlanned->start)
            fFirstSent = send(first);
        return;
    }
    if (fPlanned->body) {
        say(QStringLiteral("following %1 until it sets at %2")
                .arg(QString::fromStdString(fPlanned->name), when(fPlanned->pass.los)));
        send(bodyPose(now + kLead));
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

void TSkyTracker::refreshUpcoming(double now)
{
    fUpcomingAt = now;
    fUpcoming = NextPasses(fSettings.follow, fSettings.sets, *fSettings.observer, now,
                           fSettings.minElevation,
                           fSettings.horizon ? &*fSettings.horizon : nullptr, kListed);
    // Each satellite's pass planned as the station would, from where the
    // antenna is now, for the mode it will be followed in.
    std::vector<std::pair<std::optional<Elements>, Pass>> jobs;
    for (const UpcomingPass& u : fUpcoming)
        jobs.emplace_back(u.set ? std::optional<Elements>(*u.set) : std::nullopt, u.pass);
    fModesWatcher.setFuture(
        InBackground([jobs = std::move(jobs), at = *fSettings.observer, motors = motorRanges(),
                      mask = fSettings.horizon ? *fSettings.horizon : kt90::HorizonMask(),
                      from = antenna(), now] {
            std::vector<QString> modes;
            for (const auto& [set, pass] : jobs) {
                if (!set) {
                    modes.emplace_back();
                    continue;
                }
                const double start = std::max(pass.aos, now);
                modes.push_back(PlanMode(kt90::PlanPass(SatelliteTrack(*set, at, start, pass.los),
                                                        motors, mask, from, start - now)));
            }
            return modes;
        }));
}

QJsonObject TSkyTracker::View() const
{
    QJsonObject v{{"status", fStatus},
                  {"has", fStopped ? "stopped"
                          : fOff   ? "off"
                          : fHeld  ? "held"
                                   : "station"}};
    QJsonArray passes;
    for (const UpcomingPass& u : fUpcoming)
        passes.append(PassJson(u));
    v.insert("passes", passes);
    if (!fSettings.observer)
        return v;
    const double now = fClock();
    for (const Body b : {Body::Moon, Body::Sun}) {
        const Look l = BodyLook(b, *fSettings.observer, now);
        v.insert(QString::fromLatin1(Name(b)), DirectionsJson({{l.azimuth, l.elevation}}).first());
    }
    if (!fPlanned)
        return v;
    UpcomingPass shown{fPlanned->name, fPlanned->pass, nullptr, QString()};
    std::vector<kt90::SkyDirection> track, plan;
    if (fPlanned->body) {
        for (double t = fPlanned->pass.aos; t < fPlanned->pass.los + 300; t += 300) {
            const Look l =
                BodyLook(*fPlanned->body, *fSettings.observer, std::min(t, fPlanned->pass.los));
            track.push_back({l.azimuth, l.elevation});
        }
    } else {
        // Every tenth second, and the last.
        const auto& t = fPlanned->track;
        const auto& poses = fPlanned->plan.poses;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (i % 10 == 0 || i + 1 == t.size())
                track.push_back(t[i]);
        for (std::size_t i = 0; i < poses.size(); ++i)
            if (i % 10 == 0 || i + 1 == poses.size())
                plan.push_back(kt90::PointedAt(poses[i].pose));
        if (!fPlanned->planning)
            shown.mode = PlanMode(fPlanned->plan);
    }
    QJsonObject pass = PassJson(shown);
    pass.insert("track", DirectionsJson(track));
    pass.insert("plan", DirectionsJson(plan));
    pass.insert("actual", DirectionsJson(fActual));
    v.insert("pass", pass);
    return v;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The station following the sky by itself: of the satellites (and the Moon
// and the Sun) it is told to follow, the first in the list that is up, else
// the one that rises first. A satellite's pass is planned whole before it
// starts (core/passplanner.h: flips over the zenith, the overlap, the
// horizon), the antenna brought to the first pose in time and sent the
// pose of the next second each second. The Moon and the Sun, up for hours,
// get the turn of the azimuth motor that holds their whole way from rise
// to set without an unwind, where the limits allow one.
//
//   state      each second
//   off        nothing: no list, no place, the configuration block not
//              yet read, or an operator's stop
//   waiting    a pass chosen and planned; once the antenna needs the time
//              left to reach the first pose, that pose is sent, once
//   tracking   the pose planned for a second ahead, while the link is
//              ready; a second the link could not take is not sent late
//   held       an operator's command (a client's position, park, jog):
//              nothing is sent until the pass sets or the operator hands
//              the antenna back
//   after LOS  the park position, when asked; then the next pass
//
// Every send goes through the link's own rules: nothing is sent while the
// link is down, and nothing sent is owed again after a reconnect. A pass
// is planned on the thread pool (a few hundred milliseconds for a long
// one), and nothing is sent for it until the plan is there; time is UTC
// from the clock handed in.

#include "core/passplanner.h"
#include "link/devicelink.h"
#include "sky/passes.h"
#include "station/skyview.h"

#include <QFutureWatcher>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TrackSettings {
    std::optional<kt90::sky::Observer> observer;
    std::vector<kt90::sky::Elements> sets;
    std::vector<std::string> follow; // names or catalogue numbers, in priority order
    std::optional<kt90::HorizonMask> horizon;
    double minElevation = 0;
    double azSpeed = 6, elSpeed = 6; // degrees a second
    bool parkAfterPass = false;
    double parkAz = 0, parkEl = 0;
    double tolerance = 0; // degrees a new position must differ by to be sent
    // Seconds of each minute in which the antenna may move: [from, to).
    std::optional<std::pair<int, int>> window;
};

class TSkyTracker : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<double()>; // UTC, seconds since 1970
    // Seconds a set position is sent ahead of its moment: the poll and the
    // exchange before the motor has it.
    static constexpr double kLead = 1.0;
    // How far ahead a pass is looked for.
    static constexpr double kHorizonSeconds = 24 * 3600.0;
    // The passes listed for an operator, and how often the list is made.
    static constexpr std::size_t kListed = 8;
    static constexpr double kListSeconds = 600;

    TSkyTracker(TDeviceLink& link, Clock clock, QObject* parent = nullptr);
    // New settings; following starts afresh (also after an operator's stop).
    void Configure(const TrackSettings& s);
    // The motors' speeds (measured anew): the next pass is planned with them.
    void SetSpeeds(double az, double el)
    {
        fSettings.azSpeed = az;
        fSettings.elSpeed = el;
    }
    // An operator's command moved the antenna: held until the pass sets.
    void OperatorTook(const QString& who);
    // An operator's stop: off until handed back or the settings are read again.
    void OperatorStopped();
    // An operator hands the antenna back (held or stopped): the following
    // starts afresh from where the antenna is.
    void HandBack();
    // "following KT-A (90001) until 12:34:56Z", "waiting for ...", "off: ...".
    const QString& Status() const { return fStatus; }
    // What an operator is shown: who has the antenna ("station", "held",
    // "stopped", "off"), the next passes with their modes, the current or
    // next pass as the sky plot draws it, the Moon and the Sun.
    QJsonObject View() const;

signals:
    void statusChanged(const QString& status);
    // A set position of the following reached the wire (the motors' angles).
    void sent(double az, double el);

private:
    struct Planned {
        std::string name;
        kt90::sky::Pass pass;
        double start = 0;                      // UTC of the first pose
        double end = 0;                        // and of the last
        kt90::PassPlan plan;                   // a satellite's
        std::optional<kt90::sky::Body> body;   // or the Moon or the Sun
        double bodyTurn = 0;                   // its azimuth at the start, in the chosen turn
        std::vector<kt90::SkyDirection> track; // a satellite's, a second apart from the start
        bool planning = false;                 // the plan is being made
    };
    void restart();
    void tick();
    void planned();
    void refreshUpcoming(double now);
    kt90::MotorRanges motorRanges() const;
    bool choose(double now);
    // Whether it reached the wire (or was sent before, within the tolerance).
    bool send(const kt90::Pose& p);
    // A body's pose at t: its azimuth in the turn nearest the last sent.
    kt90::Pose bodyPose(double t) const;
    void planBody(Planned& p, double now) const;
    void say(const QString& status);
    kt90::Pose antenna() const;

    TDeviceLink& fLink;
    Clock fClock;
    TrackSettings fSettings;
    QTimer fTimer;
    QFutureWatcher<kt90::PassPlan> fPlanWatcher;
    QFutureWatcher<std::vector<QString>> fModesWatcher;
    std::vector<UpcomingPass> fUpcoming;
    double fUpcomingAt = -1e300;             // when the list was made
    std::vector<kt90::SkyDirection> fActual; // where the antenna pointed, this pass
    double fActualAt = 0;                    // the time of its last
    std::optional<Planned> fPlanned;
    bool fOff = true, fHeld = false, fStopped = false, fFirstSent = false, fParkOwed = false;
    long fLastIndex = -1;
    std::optional<kt90::Pose> fLastSent;
    double fNoPassUntil = 0; // nothing up for a day: look again then
    QString fStatus, fOffReason;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/webcommands.h"

#include "core/errors.h"
#include "core/frames.h"
#include "core/presets.h"
#include "core/rotctl.h"
#include "core/trackerline.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcWeb, "kt90.web", QtWarningMsg)

TWebCommands::TWebCommands(TDeviceLink& link, QObject* parent) : QObject(parent), fLink(link)
{
    fClock.start();
    fHold.setSingleShot(true);
    fHold.setInterval(kHoldMs);
    connect(&fHold, &QTimer::timeout, this,
            [this] { endJog("the page stopped saying it holds the jog"); });
}

void TWebCommands::setOptions(Options options)
{
    fOptions = std::move(options);
    fPresets = fOptions.presetsPath.isEmpty()
                   ? nullptr
                   : std::make_unique<kt90::SettingsFile>(fOptions.presetsPath.toStdString());
    emit changed();
}

QJsonObject TWebCommands::result(int report, const char* what) const
{
    if (report == kt90::kRprtOk)
        return {{"ok", true}};
    QString why;
    switch (report) {
    case kt90::kRprtInvalid:
        why = QStringLiteral("%1 is outside the motors' limits: not sent").arg(what);
        break;
    case kt90::kRprtNotAvailable:
        why = QStringLiteral("the controller has no motor for that axis: not sent");
        break;
    case kt90::kRprtTimeout:
        why = QStringLiteral("%1 was sent; the controller did not answer").arg(what);
        break;
    default:
        why = !fLink.IsOpen()  ? QStringLiteral("No link to the controller: %1 was not sent")
              : !fLink.Ready() ? QStringLiteral("No reply from KT90 (or the link is connecting): "
                                                "%1 was not sent")
                               : QStringLiteral("%1 could not be sent in its moment: not sent");
        why = why.arg(what);
    }
    return {{"ok", false}, {"error", why}};
}

namespace {

QJsonObject refused(const QString& why) { return {{"ok", false}, {"error", why}}; }

std::optional<double> number(const QJsonObject& c, const char* key)
{
    const QJsonValue v = c.value(QLatin1String(key));
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

} // namespace

QJsonObject TWebCommands::Run(const QJsonObject& c, const void* who, const QString& by)
{
    const QString cmd = c.value(QLatin1String("cmd")).toString();
    try {
        if (cmd == QLatin1String("stop"))
            return stop();
        if (cmd == QLatin1String("jog"))
            return who ? jog(c.value(QLatin1String("dir")).toString(), who)
                       : refused(QStringLiteral("a jog is held on the page's connection "
                                                "(/ws): it stops when the page lets go"));
        if (cmd == QLatin1String("goto")) {
            const auto az = number(c, "az"), el = number(c, "el");
            if (!az || !el)
                return refused(QStringLiteral("go to needs az and el as numbers"));
            return gotoPosition(*az, *el, true, by);
        }
        if (cmd == QLatin1String("park"))
            return gotoPosition(fOptions.parkAz, fOptions.parkEl, false, by);
        if (cmd == QLatin1String("outputs"))
            return outputs(c);
        if (cmd == QLatin1String("presets"))
            return presets(c);
        if (cmd == QLatin1String("track")) {
            if (!fOptions.sky)
                return refused(QStringLiteral("the station follows nothing ([Track] Follow)"));
            const QJsonValue on = c.value(QLatin1String("on"));
            if (!on.isUndefined() && !on.isBool())
                return refused(QStringLiteral("track takes \"on\": true or false"));
            emit trackingAsked(on.toBool(true));
            emit changed();
            return {{"ok", true}};
        }
    } catch (const kt90::EUnableToWrite& e) { // the presets' file
        return refused(QString::fromStdString(e.WithReason()));
    } catch (const std::exception& e) {
        // A TCP controller that does not answer in time, or a link that
        // failed under the command.
        emit changed();
        return refused(QString::fromUtf8(e.what()));
    }
    return refused(QStringLiteral("no such command: \"%1\"").arg(cmd.left(40)));
}

QJsonObject TWebCommands::Sky() const { return fOptions.sky ? fOptions.sky() : QJsonObject{}; }

QJsonObject TWebCommands::gotoPosition(double az, double el, bool planned, const QString& by)
{
    endJog(nullptr);
    const bool planning = planned && fPointing.Planning(fOptions.useOverlap);
    const kt90::RotatorAxes axes = fPointing.Axes();
    // From where the antenna is: the equivalent nearest it, not the middle
    // of the range.
    if (planning && fPointing.PositionReadable() && axes.az >= 0)
        fPlanner.Sent(fPointing.Reading(axes.az), fClock.elapsed());
    TPointing::Target target;
    const int checked =
        fPointing.Check(az, el, target, planning ? &fPlanner : nullptr, fClock.elapsed());
    if (checked != kt90::kRprtOk)
        return result(checked, "the position");
    if (target.raised)
        qCInfo(lcWeb, "%s elevation %g is below the horizon at azimuth %g; %g is sent",
               by.isEmpty() ? "a browser's" : qPrintable(by + QStringLiteral("'s")),
               target.raisedFrom, az, target.motor[axes.el]);
    const bool answered = fLink.SendLegs(fPointing.Frames(target));
    if (fLink.Written()) {
        fTarget = std::pair(az, el);
        fTargetBy = by.isEmpty() ? QStringLiteral("the web console") : by;
        if (planning)
            fPlanner.Sent(target.motor[axes.az], fClock.elapsed());
        emit operatorMoved(fTargetBy);
    }
    emit changed();
    return result(fPointing.WireReport(answered), "the position");
}

QJsonObject TWebCommands::stop()
{
    // Whatever the link's state: unsent, the stop is owed and goes first
    // when the link is back.
    fJogOwner = nullptr;
    fHold.stop();
    fTarget.reset();
    fLink.setButtons(0);
    const bool answered = fLink.SendStop();
    emit operatorStopped();
    emit changed();
    if (!answered && !fLink.IsOpen())
        return refused(QStringLiteral("No link to the controller: the stop goes first when it "
                                      "is back"));
    return result(fPointing.WireReport(answered), "the stop");
}

QJsonObject TWebCommands::jog(const QString& dir, const void* who)
{
    if (dir == QLatin1String("none")) {
        Release(who, nullptr);
        return {{"ok", true}};
    }
    const bool azimuth = dir == QLatin1String("cw") || dir == QLatin1String("ccw");
    const bool up = dir == QLatin1String("cw") || dir == QLatin1String("up");
    if (!azimuth && dir != QLatin1String("up") && dir != QLatin1String("down"))
        return refused(QStringLiteral("a jog goes cw, ccw, up, down or none"));
    if (!fLink.Ready())
        return result(kt90::kRprtIo, "the jog");
    const kt90::RotatorAxes axes = fPointing.Axes();
    const int motor = azimuth ? axes.az : axes.el;
    if (motor < 0)
        return result(kt90::kRprtNotAvailable, "the jog");
    fTarget.reset();
    fJogOwner = who;
    fJogMask = kt90::JogButton(motor, up);
    fLink.setButtons(fJogMask);
    fHold.start();
    const bool answered = fLink.SendJog();
    if (fLink.Written())
        emit operatorMoved(QStringLiteral("the web console"));
    emit changed();
    return result(fPointing.WireReport(answered), "the jog");
}

void TWebCommands::Hold(const void* who)
{
    if (who && who == fJogOwner)
        fHold.start();
}

void TWebCommands::Release(const void* who, const char* why)
{
    if (who && who == fJogOwner)
        endJog(why);
}

void TWebCommands::StopJog() { endJog("the station stops"); }

void TWebCommands::endJog(const char* why)
{
    if (!fJogOwner)
        return;
    fJogOwner = nullptr;
    fHold.stop();
    // A move someone else started since is theirs to end.
    if (fLink.fButtons() != fJogMask)
        return;
    if (why)
        qCInfo(lcWeb, "a jog from the page ends: %s", why);
    fLink.setButtons(0);
    try {
        fLink.SendJog(); // unsent, the release is owed
    } catch (const std::exception& e) {
        qCWarning(lcWeb, "the release of a jog from the page failed: %s", e.what());
    }
    emit changed();
}

QJsonObject TWebCommands::outputs(const QJsonObject& c)
{
    const auto mask = number(c, "mask");
    if (!mask || *mask < 0 || *mask > 63 || *mask != std::floor(*mask))
        return refused(QStringLiteral("outputs needs a mask of 0 to 63"));
    if (!fLink.Ready())
        return result(kt90::kRprtIo, "the outputs");
    const bool answered =
        fLink.SendCommand(kt90::setOutputsCommand(static_cast<std::uint8_t>(*mask)), 0);
    // The next poll reads them back.
    emit changed();
    return result(fPointing.WireReport(answered), "the outputs");
}

QJsonObject TWebCommands::presets(const QJsonObject& c)
{
    if (!fPresets)
        return refused(QStringLiteral("presets are kept in the settings file, and there is none"));
    const QString action = c.value(QLatin1String("action")).toString();
    const std::string name = c.value(QLatin1String("name")).toString().toStdString();
    const std::vector<kt90::Preset> list = kt90::ReadPresets(fPresets->Document());
    const auto find = [&](const std::string& n) {
        for (const kt90::Preset& p : list)
            if (kt90::SameName(p.name, n))
                return &p;
        return static_cast<const kt90::Preset*>(nullptr);
    };
    const auto nameProblem = [&](const std::string& n) -> QString {
        if (const std::string why = kt90::PresetNameProblem(n); !why.empty())
            return QString::fromStdString(why);
        if (find(n))
            return QStringLiteral("there is a preset of that name");
        return {};
    };
    std::function<void(kt90::IniDocument&)> change;
    if (action == QLatin1String("add")) {
        if (const QString why = nameProblem(name); !why.isEmpty())
            return refused(why);
        if (list.size() >= kt90::kMaxPresets)
            return refused(QStringLiteral("%1 presets at most").arg(kt90::kMaxPresets));
        auto az = number(c, "az"), el = number(c, "el");
        if (!az || !el) { // where the antenna points now
            const kt90::RotatorAxes axes = fPointing.Axes();
            if (!fPointing.PositionReadable() || axes.az < 0 || axes.el < 0)
                return refused(QStringLiteral("No reply from KT90: give az and el"));
            const double motor[2] = {fPointing.Reading(0), fPointing.Reading(1)};
            az = kt90::FoldAzimuth(motor[axes.az], false);
            el = motor[axes.el];
        }
        if (!kt90::PresetAnglesFit(*az, *el))
            return refused(QStringLiteral("a preset's angles lie within -359.9 ... 639.9"));
        change = [name, az = *az, el = *el](kt90::IniDocument& ini) {
            ini.setValue(kt90::kPresetsSection, name, kt90::PresetValue(az, el));
        };
    } else if (action == QLatin1String("rename")) {
        const kt90::Preset* p = find(name);
        const std::string to = c.value(QLatin1String("to")).toString().toStdString();
        if (!p)
            return refused(QStringLiteral("no preset of that name"));
        if (!kt90::SameName(to, name))
            if (const QString why = nameProblem(to); !why.isEmpty())
                return refused(why);
        if (!kt90::PresetNameProblem(to).empty())
            return refused(QString::fromStdString(kt90::PresetNameProblem(to)));
        change = [name, to, az = p->az, el = p->el](kt90::IniDocument& ini) {
            ini.removeValue(kt90::kPresetsSection, name);
            ini.setValue(kt90::kPresetsSection, to, kt90::PresetValue(az, el));
        };
    } else if (action == QLatin1String("delete")) {
        if (!find(name))
            return refused(QStringLiteral("no preset of that name"));
        change = [name](kt90::IniDocument& ini) { ini.removeValue(kt90::kPresetsSection, name); };
    } else {
        return refused(QStringLiteral("presets: action add, rename or delete"));
    }
    fPresets->Edit(change); // kt90::EUnableToWrite names the file and why
    emit changed();
    return {{"ok", true}};
}

QJsonArray TWebCommands::Presets() const
{
    QJsonArray presets;
    if (fPresets)
        for (const kt90::Preset& p : kt90::ReadPresets(fPresets->Document()))
            presets.append(
                QJsonObject{{"name", QString::fromStdString(p.name)}, {"az", p.az}, {"el", p.el}});
    return presets;
}

void TWebCommands::OtherTarget(double az, double el, const QString& by)
{
    fTarget = std::pair(az, el);
    fTargetBy = by;
    emit changed();
}

void TWebCommands::OtherStop()
{
    fTarget.reset();
    emit changed();
}

void TWebCommands::SetTracking(const QString& status)
{
    if (status == fTracking)
        return;
    fTracking = status;
    emit changed();
}

QJsonObject TWebCommands::State(const QStringList& browsers) const
{
    QJsonObject s = Position();
    s.insert("message",
             s.value("current").toBool() ? QString() : QStringLiteral("No reply from KT90"));
    s.insert("outputs", fLink.fOuts());
    s.insert("jog", static_cast<qint64>(fLink.fButtons()));
    s.insert("park", QJsonObject{{"az", fOptions.parkAz}, {"el", fOptions.parkEl}});
    s.insert("presets", Presets());
    s.insert("clients", QJsonObject{{"rotctl", QJsonArray::fromStringList(
                                                   fOptions.otherClients ? fOptions.otherClients()
                                                                         : QStringList())},
                                    {"browsers", QJsonArray::fromStringList(browsers)}});
    return s;
}

QJsonObject TWebCommands::Position() const
{
    QJsonObject s;
    if (!fTracking.isEmpty())
        s.insert("tracking", fTracking);
    // Grey from the first poll without a reply: the antenna may be moving
    // while the last angle stands still.
    const bool current = fPointing.PositionReadable() && fLink.MissedPolls() == 0;
    s.insert("current", current);
    s.insert("link", !fLink.IsOpen()          ? QStringLiteral("closed")
                     : fLink.ControllerLost() ? QStringLiteral("silent")
                     : !fLink.Ready()         ? QStringLiteral("connecting")
                                              : QStringLiteral("ready"));
    kt90::RotatorAxes axes = fPointing.Axes();
    const bool known = axes.az >= 0 || axes.el >= 0;
    if (!known)
        axes = {0, 1};
    const double motor[2] = {fPointing.Reading(0), fPointing.Reading(1)};
    if (fLink.PositionKnown()) {
        if (axes.az >= 0)
            s.insert("az", motor[axes.az]);
        if (axes.el >= 0)
            s.insert("el", motor[axes.el]);
    }
    if (fTarget)
        s.insert("target",
                 QJsonObject{{"az", fTarget->first}, {"el", fTarget->second}, {"by", fTargetBy}});
    if (fLink.ConfigurationKnown()) {
        QJsonObject limits;
        if (axes.az >= 0) {
            const auto [lo, hi] = fPointing.Range(axes.az);
            limits.insert("az", QJsonArray{lo, hi});
        }
        if (axes.el >= 0) {
            const auto [lo, hi] = fPointing.Range(axes.el);
            limits.insert("el", QJsonArray{lo, hi});
        }
        s.insert("limits", limits);
    }
    return s;
}

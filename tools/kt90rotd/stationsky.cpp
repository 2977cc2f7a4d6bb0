// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationsky.h"

#include <QFileInfo>

StationSky StationSky::Read(const kt90::IniDocument& ini, const QString& settingsPath,
                            const QString& presetsPath, QStringList& warnings)
{
    StationSky s;
    s.settings = kt90::sky::ReadSkySettings(ini, settingsPath.toStdString(),
                                            kt90::sky::FolderOf(presetsPath.toStdString()));
    for (const auto& [line, text] : s.settings.problems)
        warnings << settingsPath +
                        (line ? QStringLiteral(":%1: ").arg(line) : QStringLiteral(": ")) +
                        QString::fromStdString(text);
    warnings << s.ReadSets();
    return s;
}

QStringList StationSky::ReadSets()
{
    // A file not fetched yet is no fault of the settings: the summary says so.
    std::vector<std::string> files;
    for (const std::string& f : settings.elementFiles)
        if (f != settings.downloaded || QFileInfo::exists(QString::fromStdString(f)))
            files.push_back(f);
    catalogue = kt90::sky::ReadCatalogue(files);
    QStringList problems;
    for (const std::string& p : catalogue.problems)
        problems << QString::fromStdString(p);
    return problems;
}

TrackSettings StationSky::Tracking(double parkAz, double parkEl, std::optional<double> azMeasured,
                                   std::optional<double> elMeasured) const
{
    constexpr double kUnmeasured = 6;
    TrackSettings t;
    t.observer = settings.observer;
    t.sets = catalogue.sets;
    t.follow = settings.follow;
    t.horizon = settings.horizon;
    t.minElevation = settings.minElevation;
    t.azSpeed = settings.azSpeed.value_or(azMeasured.value_or(kUnmeasured));
    t.elSpeed = settings.elSpeed.value_or(elMeasured.value_or(kUnmeasured));
    t.parkAfterPass = settings.parkAfterPass;
    t.parkAz = parkAz;
    t.parkEl = parkEl;
    t.tolerance = settings.tolerance;
    t.window = settings.window;
    return t;
}

QString StationSky::Summary() const
{
    const kt90::sky::SkySettings& s = settings;
    QString text = s.observer ? QStringLiteral("the station at %1")
                                    .arg(QString::fromStdString(kt90::sky::PlaceText(*s.observer)))
                              : QString::fromStdString(s.observerProblem);
    text += QStringLiteral("; %1 element sets from %2")
                .arg(catalogue.sets.size())
                .arg(s.elementFiles.empty() ? QStringLiteral("no file ([Track] Elements)")
                                            : QStringLiteral("%1 file%2")
                                                  .arg(s.elementFiles.size())
                                                  .arg(s.elementFiles.size() == 1 ? "" : "s"));
    if (!s.follow.empty())
        text += QStringLiteral("; following %1").arg(QString::fromStdString([&] {
            std::string list;
            for (const std::string& f : s.follow)
                list += (list.empty() ? "" : ", ") + f;
            return list;
        }()));
    if (!s.url.empty())
        text += QStringLiteral("; %1 fetched every %2 h into %3%4")
                    .arg(QString::fromStdString(s.url))
                    .arg(s.refreshHours)
                    .arg(QString::fromStdString(s.downloaded))
                    .arg(QFileInfo::exists(QString::fromStdString(s.downloaded))
                             ? QString()
                             : QStringLiteral(" (not fetched yet)"));
    return text;
}

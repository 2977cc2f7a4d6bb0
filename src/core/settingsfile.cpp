// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingsfile.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/filereading.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace kt90 {

bool SettingsFile::Version::operator==(const Version& o) const
{
    return known == o.known && device == o.device && inode == o.inode && size == o.size &&
           seconds == o.seconds && nanoseconds == o.nanoseconds;
}

const IniDocument& SettingsFile::load() const
{
    Version now;
    struct stat st {};
    const bool exists = stat(fPath.c_str(), &st) == 0;
    const int statError = errno;
    if (exists) {
        now = {true,
               static_cast<unsigned long long>(st.st_dev),
               static_cast<unsigned long long>(st.st_ino),
               static_cast<long long>(st.st_size),
               static_cast<long long>(st.st_mtim.tv_sec),
               static_cast<long long>(st.st_mtim.tv_nsec)};
        if (now == fVersion)
            return fDocument;
    }
    fVersion = now;
    fDocument = IniDocument();
    fProblem.clear();
    if (!exists) {
        if (statError != ENOENT && statError != ENOTDIR)
            fProblem = std::strerror(statError);
        fVersion = Version(); // a missing file is looked for again each time
        return fDocument;
    }
    constexpr const char* kTooLarge = "larger than 1 MiB: not a settings file";
    if (st.st_size > kMaxBytes) {
        fProblem = kTooLarge;
        return fDocument;
    }
    FileRead file = ReadRegularFile(fPath, kMaxBytes + 1);
    fProblem = file.problem;
    const std::string& text = file.bytes;
    if (fProblem.empty() && static_cast<long>(text.size()) > kMaxBytes)
        fProblem = kTooLarge;
    if (fProblem.empty() && text.find('\0') != std::string::npos)
        fProblem = "it holds NUL bytes: not a settings file";
    if (fProblem.empty())
        fDocument = IniDocument(text);
    return fDocument;
}

std::string SettingsFile::Problem() const
{
    load();
    return fProblem;
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const
{
    return kt90::ReadString(load(), section, key, fallback);
}

long SettingsFile::ReadInteger(const std::string& section, const std::string& key,
                               long fallback) const
{
    return kt90::ReadInteger(load(), section, key, fallback);
}

bool SettingsFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const
{
    return kt90::ReadBool(load(), section, key, fallback);
}

void SettingsFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& v)
{
    Edit([&](IniDocument& ini) { ini.setValue(section, key, v); });
}

void SettingsFile::Edit(const std::function<void(IniDocument&)>& change)
{
    IniDocument ini = load();
    if (!fProblem.empty())
        throw EUnableToWrite(fPath, fProblem + "; the file is kept as it is");
    change(ini);
    const std::string text = ini.text();
    // The user's configuration folder may not be there before the first
    // setting is written.
    const std::filesystem::path folder = std::filesystem::path(fPath).parent_path();
    std::error_code made;
    if (!folder.empty() && !std::filesystem::exists(folder, made) &&
        !std::filesystem::create_directories(folder, made) && made)
        throw EUnableToWrite(fPath, folder.string() + ": " + made.message());
    try {
        WriteFileAtomically(fPath, text.data(), text.size());
    } catch (const Error& e) {
        throw EUnableToWrite(fPath, e.what());
    }
}

void SettingsFile::WriteInteger(const std::string& section, const std::string& key, long v)
{
    WriteString(section, key, std::to_string(v));
}

void SettingsFile::WriteBool(const std::string& section, const std::string& key, bool v)
{
    WriteString(section, key, v ? "1" : "0");
}

} // namespace kt90

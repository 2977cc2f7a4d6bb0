// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's settings file: an INI file read afresh whenever it has
// changed on disk (another copy of the program may write it), and written
// for every change, at once and whole (a temporary file renamed over it), so
// that nothing is lost to a crash. A file that is there but cannot be taken
// as settings (unreadable, too large, not text) gives no values and is never
// written over: it may hold what the user wants kept.

#include "core/inifile.h"

#include <functional>
#include <string>
#include <utility>

namespace kt90 {

class SettingsFile {
public:
    explicit SettingsFile(std::string path) : fPath(std::move(path)) {}

    static constexpr long kMaxBytes = 1 << 20;

    const std::string& path() const { return fPath; }

    // Why the file cannot be used, or empty (also when there is none).
    std::string Problem() const;

    // The text as last read (empty when there is a Problem()).
    const IniDocument& Document() const { return load(); }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    long ReadInteger(const std::string& section, const std::string& key, long fallback) const;
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

    // Throw kt90::EUnableToWrite ("Unable to write to <path>", with the
    // reason) when the file cannot be written; it is then left as it was.
    // A missing folder is made first.
    void WriteString(const std::string& section, const std::string& key, const std::string& v);
    void WriteInteger(const std::string& section, const std::string& key, long v);
    void WriteBool(const std::string& section, const std::string& key, bool v);
    // Several changes of the text as one write.
    void Edit(const std::function<void(IniDocument&)>& change);

private:
    // The file's text as last parsed, with what identified that version.
    struct Version {
        bool known = false;
        unsigned long long device = 0, inode = 0;
        long long size = -1, seconds = 0, nanoseconds = 0;
        bool operator==(const Version& o) const;
    };
    const IniDocument& load() const;

    std::string fPath;
    mutable Version fVersion;
    mutable IniDocument fDocument;
    mutable std::string fProblem;
};

} // namespace kt90

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An INI text edited in place: reading follows the usual profile-file rules
// (section and key names without regard to case, blanks around names and
// values ignored, one pair of quotes around a value removed), and a write
// changes only the line of its key, so that every other line, comment and
// line ending stays byte for byte as it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt90 {

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(const std::string& text);

    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    // The 1-based line of the value value() reads, or 0 when there is none.
    int lineOf(const std::string& section, const std::string& key) const;
    // Replaces the key's line, or adds "key=value" at the end of its section
    // (the section at the end of the text when there is none).
    void setValue(const std::string& section, const std::string& key, const std::string& value);
    // Takes the key's line out; false when there is none.
    bool removeValue(const std::string& section, const std::string& key);

    std::string text() const;

    // Every line that is not blank or a comment, in order: a section header
    // (key empty), a key with its value, or a line that is neither (malformed).
    struct Entry {
        int line = 0; // 1-based
        std::string section, key, value;
        bool header = false, malformed = false;
    };
    std::vector<Entry> entries() const;

private:
    struct Line {
        std::string content; // without its line ending
        std::string ending;  // "\n", "\r\n" or "" for a last line without one
    };
    // Index of the section's header line, or -1.
    long findSection(const std::string& section) const;
    long findKey(long header, const std::string& key) const;
    std::string newline() const;

    std::string bom; // a UTF-8 byte-order mark the text began with
    std::vector<Line> lines;
};

// A text without the white space around it.
std::string Trimmed(std::string_view s);

// Section and key names as the file takes them: the same without regard to
// case.
bool SameName(std::string_view a, std::string_view b);

// The settings reading rules on top of the text values.
std::string ReadString(const IniDocument& ini, const std::string& section, const std::string& key,
                       const std::string& fallback);
// A decimal integer (a leading + allowed), or none.
std::optional<long> ParseInteger(const std::string& text);
// A missing key or a text that is not a decimal integer gives the fallback.
long ReadInteger(const IniDocument& ini, const std::string& section, const std::string& key,
                 long fallback);
// Read as an integer; anything but 0 is true.
bool ReadBool(const IniDocument& ini, const std::string& section, const std::string& key,
              bool fallback);

} // namespace kt90

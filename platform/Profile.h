#pragma once
// INI files through the profile-string routines: every call opens the file
// by name, reads or writes at once and lets it go; nothing is cached.
// TProfile holds one file's lines for many changes written back at once.
// Section and key names compare without regard to case. The file is UTF-8.

#include <string>
#include <vector>

#include "platform/Types.h"

namespace tamarack {

// Longest value handed back; longer ones are cut.
inline constexpr size_t ProfileValueLimit = 2047;

// The value of Key in Section (blanks around it removed); Default when the
// file, the section or the key is missing.
String ReadProfileString(const String& Section, const String& Key, const String& Default,
                         const String& FileName);
// Sets Key in Section, adding the section or the file when needed; false
// when the file can't be written.
bool WriteProfileString(const String& Section, const String& Key, const String& Value,
                        const String& FileName);
// Removes Section and its keys; false when the file can't be written. A
// missing file or section is already erased.
bool EraseProfileSection(const String& Section, const String& FileName);

// One INI file read into memory when made (a missing file reads as empty),
// changed there by the rules above, and written whole by Save.
class TProfile {
public:
    explicit TProfile(String FileName);

    String ReadString(const String& Section, const String& Key, const String& Default) const;
    void WriteString(const String& Section, const String& Key, const String& Value);
    // False when there was no such section.
    bool EraseSection(const String& Section);
    // False when the file can't be written.
    bool Save() const;

private:
    String FFileName;
    std::vector<std::string> FLines;
};

} // namespace tamarack

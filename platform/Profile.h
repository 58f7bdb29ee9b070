#pragma once
// INI files through the profile-string routines: every call opens the file
// by name, reads or writes at once and lets it go; nothing is cached.
// Section and key names compare without regard to case. The file is UTF-8.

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

} // namespace tamarack

/*
 * Turns stored folder and file names into a path below the destination, and checks symbolic-link
 * targets against it. Both slashes split a stored folder, and NULs become '_'. '.' and '..' are
 * dropped, not resolved, and the rest is rebuilt with '/'. EntryPathBelowDestination strips a
 * configured prefix before this cleaning.
 */
#include "engine/run/OutputPath.h"

#include "archive/ZipEntry.h"
#include "archive/Helpers.h"

namespace tamarack {

namespace {

// A stored NUL would end the path early in the system calls and could turn
// "..\0x" into "..", so it becomes an ordinary character.
String WithoutNul(String Component)
{
    for (char16_t& c : Component)
        if (c == u'\0')
            c = u'_';
    return Component;
}

bool IsDotComponent(const String& Component)
{
    return Component == u"." || Component == u"..";
}

} // namespace

String SafeRelativeFolder(const String& StoredFolder)
{
    String result;
    size_t start = 0;
    // The '<=' lets the text after the last separator count too. "a\\..\\b/" yields "a", "..", "b"
    // and "", so the result is "a/b/".
    while (start <= StoredFolder.size()) {
        size_t end = StoredFolder.find_first_of(u"/\\", start);
        if (end == String::npos)
            end = StoredFolder.size();
        const String component = WithoutNul(StoredFolder.substr(start, end - start));
        if (!component.empty() && !IsDotComponent(component)) {
            result += component;
            result += PathDelim;
        }
        start = end + 1;
    }
    return result;
}

String SafeFileName(const String& StoredName)
{
    String name = WithoutNul(StoredName);
    return IsDotComponent(name) ? String() : name;
}

bool LinkStaysInside(const String& LinkFolder, const String& Target)
{
    if (Target.empty() || Target.front() == PathDelim || Target.find(u'\0') != String::npos)
        return false;
    // depth counts the non-empty components of LinkFolder, the most '..' may climb. For "x/y/",
    // "../../f" reaches the destination and "../../../f" is refused.
    int depth = 0;
    size_t start = 0;
    while (start < LinkFolder.size()) {
        size_t end = LinkFolder.find(PathDelim, start);
        if (end == String::npos)
            end = LinkFolder.size();
        if (end > start)
            ++depth;
        start = end + 1;
    }
    bool namesSeen = false;
    start = 0;
    while (start <= Target.size()) {
        size_t end = Target.find(PathDelim, start);
        if (end == String::npos)
            end = Target.size();
        const String component = Target.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == u".")
            continue;
        // A '..' after any name is refused even where it would stay inside, so "a/../b" fails.
        if (component != u"..")
            namesSeen = true;
        else if (namesSeen || --depth < 0)
            return false;
    }
    return true;
}

// An absolute stored folder lands below the destination like a relative one.
String EntryPathBelowDestination(const TZipEntry& Entry, bool RecreateDirs,
                                 const std::vector<String>& StrippedFolders)
{
    String dir;
    if (RecreateDirs && !Entry.directory().empty()) {
        dir = Entry.directory();
        for (const String& start : StrippedFolders) {
            // The prefix is matched against the stored text before it is made safe, so it must use
            // the stored separators; only the first match is removed.
            if (dir.size() >= start.size() && CompareTextNoCase(dir.substr(0, start.size()), start) == 0) {
                dir.erase(0, start.size());
                break;
            }
        }
    }
    return SafeRelativeFolder(dir) + SafeFileName(Entry.filename());
}

} // namespace tamarack

// TOttar: where an entry goes (EntryOutputDir, EntryOutputPath, StripRelativePath,
// SetRootDir).
#include "engine/OutputPath.h"

#include "archive/Helpers.h"
#include "engine/Ottar.h"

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
    // The `<=` also handles the text after the last separator. For "/a\\..\\b/" the components are
    // "", "a", "..", "b" and "", which gives "a/b/". A ".." is dropped, not resolved, so "a/../b"
    // also gives "a/b/".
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

// The depth is the number of non-empty components in LinkFolder. A ".." is allowed only before any
// name and only while depth remains. For folder "x/y/", "../z" passes, while "a/../b" and
// "../../../z" fail.
bool LinkStaysInside(const String& LinkFolder, const String& Target)
{
    if (Target.empty() || Target.front() == PathDelim || Target.find(u'\0') != String::npos)
        return false;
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
        if (component != u"..")
            namesSeen = true;
        else if (namesSeen || --depth < 0)
            return false;
    }
    return true;
}

void TOttar::SetRootDir(const String& Value)
{
    FRootDir = Value;
    // The trailing delimiter makes StripRelativePath remove whole folder names only.
    if (!FRootDir.empty() && FRootDir.back() != PathDelim)
        FRootDir += PathDelim;
    // After this the root is the only prefix that gets stripped.
    FRelativePathList.Clear();
    FRelativePathList.Add(FRootDir);
}

void TOttar::StripRelativePath(String& Dir) const
{
    for (int32_t i = 0; i < FRelativePathList.Count(); ++i) {
        const String& line = FRelativePathList[i];
        // The match ignores case, and only the first matching prefix is removed.
        if (Dir.size() >= line.size() && CompareTextNoCase(Dir.substr(0, line.size()), line) == 0) {
            Dir.erase(0, line.size());
            return;
        }
    }
}

// An empty destination is the current directory: reading it as the root
// would scatter an archive over the file system.
String TOttar::DestinationFolder() const
{
    if (FDestDir.empty() || FDestDir.back() == PathDelim)
        return FDestDir;
    return FDestDir + PathDelim;
}

// An absolute stored folder lands below DestDir like a relative one.
String TOttar::OutputFolderBelowDestination(const TZipHeaderInfo& Entry) const
{
    String dir;
    // Without FReCreateDir every entry lands directly in the destination folder.
    if (FReCreateDir && !Entry.directory().empty()) {
        dir = Entry.directory();
        // Stripping works on the stored form, before SafeRelativeFolder rewrites separators and
        // drops components.
        if (FRelativePathList.Count() > 0)
            StripRelativePath(dir);
    }
    return SafeRelativeFolder(dir);
}

String TOttar::EntryOutputDir() const
{
    return DestinationFolder() + OutputFolderBelowDestination(*file_info);
}

String TOttar::EntryOutputPath(int32_t Index) const
{
    const TZipHeaderInfo& entry = EntryAt(Index);
    // The path is relative to the destination, unlike EntryOutputDir. A name of ".." leaves only
    // the folder.
    return OutputFolderBelowDestination(entry) + SafeFileName(entry.filename());
}

} // namespace tamarack

// The overwrite rule: what may be replaced where an entry's output goes,
// by the overwrite mode, the user's answer or the dates of file and entry.
#include "engine/run/ExtractionRun.h"

#include <sys/stat.h>

#include "archive/Helpers.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/OutputFolder.h"

namespace tamarack {

namespace {

TDateTime StampToDateTime(uint32_t Stamp)
{
    TDateTime result;
    if (!DosDateTimeToDateTime(Stamp, result))
        throw EConvertError(u"Invalid argument to date encode");
    return result;
}

// Below 0 when the existing file is older than the entry, 0 when both are
// the same at the two-second steps of DOS stamps, above 0 when it is newer.
int CompareFileWithEntry(time_t FileModified, uint32_t EntryStamp)
{
    const TDateTime entryDate = StampToDateTime(EntryStamp);
    const int64_t fileStamp = UnixTimeToDosDateTime(FileModified);
    if (fileStamp != -1) {
        const TDateTime fileDate = StampToDateTime(uint32_t(fileStamp));
        return fileDate < entryDate ? -1 : (fileDate > entryDate ? 1 : 0);
    }
    // A file dated before 1980 or after 2107 has no DOS stamp, yet it is
    // plainly older or newer than any entry; that must not end the run.
    return FileModified < DosDateTimeToUnixTime(EntryStamp) ? -1 : 1;
}

// What stands where an output file must go, in words for the user.
const char16_t* InTheWay(TNameKind Kind)
{
    switch (Kind) {
    case nkLink: return u"a symbolic link is in the way";
    case nkFolder: return u"a folder is in the way";
    default: return u"something other than a file is in the way";
    }
}

} // namespace

bool TExtractionRun::MayWriteAt(const TOutputFolder& Folder, String& Path, int32_t Index, bool AsLink,
                                bool& Replaces)
{
    struct stat existing {};
    const TNameKind kind = Folder.KindOf(NameOfPath(Path), &existing);
    Replaces = kind != nkNone;
    if (kind == nkNone)
        return true;
    // Never written through, whatever the overwrite rule says; a link
    // takes the place of a link without following it.
    if (kind != nkFile && !(AsLink && kind == nkLink)) {
        FailToCreate(InTheWay(kind), Path, Index);
        return false;
    }
    // A read-only file refuses to be replaced, as it does where the
    // attributes come from; a superuser could otherwise replace it.
    if ((existing.st_mode & S_IWUSR) == 0 && !FOptions.ReplaceReadOnly) {
        FailToCreate(u"the existing file is read-only", Path, Index);
        return false;
    }
    bool overwrite = false;
    switch (FOptions.OverwriteMode) {
    case Always:
        return true;
    case Prompt:
        overwrite = FEvents.MayOverwrite(Path, Index);
        break;
    case ifNewer:
    case ifOlder: {
        const int fileAgainstEntry = CompareFileWithEntry(existing.st_mtime, FEntry.last_mod_file_date_time());
        overwrite = FOptions.OverwriteMode == ifNewer ? fileAgainstEntry < 0 : fileAgainstEntry > 0;
        break;
    }
    default:
        break;
    }
    if (!overwrite)
        SkipEntry(srNoOverwrite, Path, Index);
    return overwrite;
}

} // namespace tamarack

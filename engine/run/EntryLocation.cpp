// Where an entry's data lies in the archive and where its output goes.
#include "engine/run/ExtractionRun.h"

#include <span>

#include "archive/Helpers.h"
#include "archive/ZipRecords.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/run/OutputPath.h"

namespace tamarack {

TEntryFailure TExtractionRun::LocateEntryData()
{
    const int64_t offset = FEntry.relative_offset();
    if (offset < 0)
        throw EFatalUnzipError(PrematureEndMsg);
    FArchive.GoTo({FArchive.IsSet() ? FEntry.disk_number_start() : FArchive.Place().Disk, offset});
    uint8_t raw[LocalFileHeaderSize];
    if (FArchive.Read(raw, LocalFileHeaderSize) != LocalFileHeaderSize)
        throw EFatalUnzipError(PrematureEndMsg);
    // Only the lengths are used: the local name and extra field may differ
    // in size from the central ones.
    const local_file_header lrec = ParseLocalFileHeader(std::span<const uint8_t, LocalFileHeaderSize>(raw));
    if (lrec.Signature.Sig != LocalFileHeaderSig)
        return {efDamaged, u"its local header is missing or damaged"};
    FArchive.Skip(int64_t(lrec.filename_length) + lrec.extra_field_length);
    return {};
}

// An empty destination is the current directory: reading it as the root
// would scatter an archive over the file system.
String TExtractionRun::DestinationFolder() const
{
    const String& dest = FOptions.DestDir;
    if (dest.empty() || dest.back() == PathDelim)
        return dest;
    return dest + PathDelim;
}

String TExtractionRun::EntryOutputPath() const
{
    return DestinationFolder() + EntryPathBelowDestination(FEntry, FOptions.RecreateDirs, FOptions.StrippedFolders);
}

} // namespace tamarack

// TOttar: moving to another disk of a multi-disk set, the names of split
// parts and the request for the next disk of a spanned set.
#include "engine/Ottar.h"

#include <cerrno>

#include "archive/BufferStream.h"
#include "archive/EndCentral.h"
#include "archive/Helpers.h"
#include "archive/VolumeStream.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/sets/SplitParts.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// The disk request is cut to this many characters.
constexpr size_t MaxDiskQuestionLength = 255;

// A part that is missing or no regular file is refused by its name before
// anything opens it.
void RequireSetPart(const String& Name)
{
    struct stat status {};
    if (FindSetPart(Name, status))
        return;
    if (errno == ENOENT)
        throw EFOpenError(FormatMessage(u"Volume %s is missing", {Name}));
    throw EFOpenError(Name + u": " + SysErrorMessage(errno));
}

} // namespace

TStream* TOttar::OpenDisk(int32_t n)
{
    DropZipFile();
    String name = FZipName;
    if (FMultiMode == mmBlocks) {
        name = FZipNameNoExtension;
        SplitPartName(name, n, SplitPartType(n, FNumDisks, FOperationMode == omUnZip));
    } else if (FMultiMode == mmSpan || OnGetNextDisk) {
        // Asked again until a file is there: the user may need a moment to
        // find the disk. Only an empty name gives up.
        for (;;) {
            RequestNextDisk(n, name);
            if (name.empty())
                throw EUserCanceled(CanceledNewDiskMsg);
            if (FilePresent(name))
                break;
        }
    }
    RequireSetPart(name);
    // Without a set mode and without anyone to ask, asking again would
    // never change the answer: a missing file fails to open below. Such an
    // archive may be cut into raw volumes; the disks of a set are plain files.
    if (FMultiMode == mmNone)
        AdoptZipFile(OpenArchiveStream(name, false, FBufferedStreamSize));
    else
        AdoptZipFile(std::make_unique<TLFNFileStream>(name, fmOpenArchive, false, FBufferedStreamSize));
    CurrentDisk = uint32_t(n - 1);
    filesDate = ArchiveFileDate();
    FZipName = name;
    return theZipFile;
}

void TOttar::AskForNewDisk(int32_t NewDisk)
{
    OpenDisk(NewDisk);
}

void TOttar::OpenNextDisk(TStream*& S)
{
    // After the last disk there is none to ask for: the reader goes on
    // where it is and finds no more headers.
    if (int32_t(CurrentDisk) + 1 < FNumDisks)
        S = OpenDisk(int32_t(CurrentDisk + 2));
}

void TOttar::RequestNextDisk(int32_t NextDisk, String& FName)
{
    if (OnGetNextDisk)
        OnGetNextDisk(this, NextDisk, FName);
    else
        DefaultGetNextDisk(this, NextDisk, FName);
}

void TOttar::DefaultGetNextDisk(TObject*, int32_t NextDisk, String& FName)
{
    if (FMultiMode != mmSpan)
        return;
    String question = LoadMessage(InsertDiskMsg) + IntToStr(NextDisk) + LoadMessage(OfMultiDiskSetMsg);
    if (question.size() > MaxDiskQuestionLength)
        question.resize(MaxDiskQuestionLength);
    if (HandleMessage(InsertDiskMsg, question, String(), mbOKCancel) == idCancel)
        FName.clear();
}

void TOttar::SplitPartName(String& FName, int32_t PartNum, TSplitPartType SplitType)
{
    if (OnFileNameForSplitPart)
        OnFileNameForSplitPart(this, FName, PartNum, SplitType);
    else
        DefaultFileNameForSplitPart(this, FName, PartNum, SplitType);
}

void TOttar::DefaultFileNameForSplitPart(TObject*, String& FName, int32_t PartNum, TSplitPartType SplitType)
{
    FName = SplitPartFileName(FName, PartNum, SplitType, FBlockMode);
}

} // namespace tamarack

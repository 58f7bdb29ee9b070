// TOttar: extracting into a caller's stream or into memory, and testing the
// archive without writing anything.
#include "engine/Ottar.h"

#include <algorithm>

#include "engine/run/RunState.h"
#include "platform/ScopeExit.h"

namespace tamarack {

namespace {

// A mask of nothing but spaces and control characters selects nothing.
bool SelectsNothing(const String& Mask)
{
    return std::all_of(Mask.begin(), Mask.end(), [](char16_t c) { return c <= u' '; });
}

} // namespace

int32_t TOttar::ExtractToTarget(bool& TargetFlag, const std::function<void()>& Select)
{
    TScopeExit restore([this, &TargetFlag, busy = FBusy] {
        TargetFlag = false;
        UnZippingSelected = false;
        CloseZip();
        FBusy = busy;
        CancelOperation = false;
    });
    FBusy = true;
    CancelOperation = false;
    TargetFlag = true;
    OpenZip();
    FFilesList.Clear();
    Select();
    return ExtractEntries(theZipFile);
}

int32_t TOttar::UnZipToStream(TStream* theStream, const String& FName)
{
    if (theStream == nullptr || SelectsNothing(FName))
        return 0;
    TScopeExit forget([this] { ZipStream = nullptr; });
    ZipStream = theStream;
    return ExtractToTarget(StreamZipping, [&] { FFilesList.Add(FName); });
}

int32_t TOttar::UnZipToStreamByIndex(TStream* theStream, int32_t Index)
{
    if (theStream == nullptr)
        return 0;
    TScopeExit forget([this] { ZipStream = nullptr; });
    ZipStream = theStream;
    return ExtractToTarget(StreamZipping, [&] {
        SetEntrySelected(Index, true);
        UnZippingSelected = true;
    });
}

int32_t TOttar::UnZipToMemory(uint8_t*& Buffer, const std::function<void()>& Select)
{
    TScopeExit forget([this] {
        MemBuffer = nullptr;
        FMemBufferCapacity = -1;
        FEntryMemory.reset();
    });
    MemBuffer = Buffer;
    const int32_t count = ExtractToTarget(MemZipping, Select);
    if (Buffer == nullptr)
        Buffer = FEntryMemory.release();
    return count;
}

int32_t TOttar::UnZipToBuffer(uint8_t*& Buffer, const String& FName)
{
    if (SelectsNothing(FName))
        return 0;
    return UnZipToMemory(Buffer, [&] { FFilesList.Add(FName); });
}

int32_t TOttar::UnZipToBufferByIndex(uint8_t*& Buffer, int32_t Index)
{
    return UnZipToMemory(Buffer, [&] {
        if (Index >= 0)
            SetEntrySelected(Index, true);
        UnZippingSelected = !FDoAll;
    });
}

bool TOttar::CheckArchive()
{
    TScopeExit restore([this, doAll = FDoAll, recreateDirs = FReCreateDir, destDir = FDestDir] {
        FTestMode = false;
        FReCreateDir = recreateDirs;
        FDestDir = destDir;
        FDoAll = doAll;
    });
    FDoAll = true;
    FTestMode = true;
    // Folder entries count as tested entries; nothing is made of them.
    FReCreateDir = true;
    FDestDir.clear();
    uint8_t placeholder = 0;
    uint8_t* buffer = &placeholder;
    const int32_t tested = UnZipToBufferByIndex(buffer, -1);
    return tested > 0 && tested >= Count();
}

void TOttar::ResetFileIsOK(int32_t Index)
{
    EntryAt(Index).SetFileIsOK(0);
}

} // namespace tamarack

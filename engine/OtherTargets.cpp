// TOttar: extracting into a caller's stream or into memory, and testing the
// archive without writing anything.
#include "engine/Ottar.h"

#include <algorithm>

#include "engine/run/RunOutput.h"
#include "platform/ScopeExit.h"

namespace tamarack {

namespace {

// A mask of nothing but spaces and control characters selects nothing.
bool SelectsNothing(const String& Mask)
{
    // An empty mask counts as well, since all_of holds over no characters; UnZipToStream and
    // UnZipToBuffer then answer 0 without opening the archive.
    return std::all_of(Mask.begin(), Mask.end(), [](char16_t c) { return c <= u' '; });
}

} // namespace

int32_t TOttar::ExtractToTarget(TRunOutput& Output, const TRunOptions& Options, const std::function<bool()>& Select)
{
    // Runs however the run ends, throws included: the archive closes unless kept open, Busy goes
    // back to what it was, and a cancel request left over cannot stop the next operation.
    TScopeExit restore([this, busy = FBusy] {
        CloseZip();
        FBusy = busy;
        CancelOperation = false;
    });
    FBusy = true;
    CancelOperation = false;
    OpenZip();
    FFilesList.Clear();
    // Select runs only after OpenZip and the clearing of FFilesList, so an index can be checked
    // against the entries read and a mask becomes the list's only line.
    const bool selectedOnly = Select();
    return ExtractEntries(theZipFile, &Output, Options, selectedOnly);
}

int32_t TOttar::UnZipToStream(TStream* theStream, const String& FName)
{
    if (theStream == nullptr || SelectsNothing(FName))
        return 0;
    TStreamOutput output(*theStream);
    // False: the run goes by the one mask in FilesList, not by the Selected flags.
    return ExtractToTarget(output, RunOptions(), [&] {
        FFilesList.Add(FName);
        return false;
    });
}

int32_t TOttar::UnZipToStreamByIndex(TStream* theStream, int32_t Index)
{
    if (theStream == nullptr)
        return 0;
    TStreamOutput output(*theStream);
    return ExtractToTarget(output, RunOptions(), [&] {
        SetEntrySelected(Index, true);
        // True: the Selected flags drive the run, so entries selected before this call are
        // extracted as well.
        return true;
    });
}

int32_t TOttar::UnZipToMemory(uint8_t*& Buffer, const std::function<bool()>& Select)
{
    TMemoryOutput::THandOver handOver;
    // Without a handler handOver stays empty, and the output gets no way to pass full buffers on.
    if (OnGetNextBuffer)
        handOver = [this](uint8_t*& Taken, const String& Name, int32_t AmountUsed, int32_t BufferNumber, bool& Quit) {
            OnGetNextBuffer(this, Taken, Name, AmountUsed, BufferNumber, Quit);
        };
    TMemoryOutput output(Buffer, FBufferLength, std::move(handOver));
    const int32_t count = ExtractToTarget(output, RunOptions(), Select);
    // Only a null Buffer takes what the output kept; a caller's buffer is left as it was.
    if (Buffer == nullptr)
        Buffer = output.TakeKept();
    return count;
}

int32_t TOttar::UnZipToBuffer(uint8_t*& Buffer, const String& FName)
{
    if (SelectsNothing(FName))
        return 0;
    return UnZipToMemory(Buffer, [&] {
        FFilesList.Add(FName);
        return false;
    });
}

int32_t TOttar::UnZipToBufferByIndex(uint8_t*& Buffer, int32_t Index)
{
    return UnZipToMemory(Buffer, [&] {
        if (Index >= 0)
            SetEntrySelected(Index, true);
        // With DoAll the Selected flags are not asked for and the run takes every entry.
        return !FDoAll;
    });
}

bool TOttar::CheckArchive()
{
    TRunOptions options = RunOptions();
    options.DoAll = true;
    // Folder entries count as tested entries; nothing is made of them.
    options.RecreateDirs = true;
    // With no destination, nothing is written.
    options.DestDir.clear();
    TTestOutput output;
    const int32_t tested = ExtractToTarget(output, options, [] { return false; });
    // Ten entries with nine passing gives false, and so does an archive with no entries (0
    // tested).
    return tested > 0 && tested >= Count();
}

} // namespace tamarack

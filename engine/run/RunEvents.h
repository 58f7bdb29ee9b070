#pragma once
// What a run tells, and asks, the one who started it.

#include <cstdint>

#include "engine/run/RunTypes.h"
#include "platform/Types.h"

namespace tamarack {

class TRunEvents {
public:
    virtual ~TRunEvents() = default;

    // Where the run's loops let the user interface run; raises to cancel.
    virtual void CancelPoint() = 0;
    // Before the first entry: the entries and bytes to come.
    virtual void RunStarting(int32_t Entries, int64_t TotalBytes, bool& StopNow) = 0;
    // Path may be changed (empty when the run writes no files); Skip skips
    // the entry without a word.
    virtual void EntryStarting(int32_t Index, String& Path, bool& Skip) = 0;
    virtual void EntryDone(int32_t Index, const String& Path) = 0;
    virtual void EntrySkipped(TSkipReason Reason, const String& Path, int32_t Index) = 0;
    // The entry failed its check or its decoder (not for a wrong password).
    virtual void EntryFailed(uint32_t ComputedCrc, uint32_t StoredCrc, int32_t Index) = 0;
    // True with a different password in Password to try the entry again.
    virtual bool NewPassword(int32_t Index, RawBytes& Password) = 0;
    // Whether the file at Path may be replaced; Path may be changed.
    virtual bool MayOverwrite(String& Path, int32_t Index) = 0;

    virtual void EntryProgress(int32_t Percent) = 0;
    // The run's total is counted only while someone listens.
    virtual bool ListensToTotal() const = 0;
    virtual void TotalProgress(int32_t Percent) = 0;

    // A method without a decoder, and a decoder out of memory.
    virtual void UnknownMethod() = 0;
    virtual void DecoderOutOfMemory() = 0;
};

} // namespace tamarack

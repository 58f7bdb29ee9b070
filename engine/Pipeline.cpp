// ExtractContext: the pipeline's slow paths (chunk refill, window delivery),
// the stored method and the decryption hooks.
#include "engine/ExtractContext.h"

#include <algorithm>
#include <cstring>

#include <isa-l/igzip_lib.h>

#include "archive/EndCentral.h"
#include "archive/EntryHeader.h"
#include "archive/Helpers.h"
#include "archive/ZipRecords.h"
#include "engine/Crc32.h"
#include "engine/EntryTarget.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/Ottar.h"
#include "platform/Stream.h"

namespace tamarack {

ExtractContext::ExtractContext(TOttar& AOwner, TStream* ASourceStream)
    : Owner(AOwner),
      SourceStream(ASourceStream),
      InputBuffer(std::make_unique<uint8_t[]>(InputBufferSize)),
      OutputWindow(std::make_unique<uint8_t[]>(OutputWindowSize)),
      WorkArea(std::make_unique<uint8_t[]>(WorkAreaSize)),
      InputPos(InputBuffer.get()),
      OutputPos(OutputWindow.get())
{
}

ExtractContext::~ExtractContext() = default;

void ExtractContext::RaiseDataEndsEarly(const char16_t* What)
{
    throw EEntryDataError(String(What) + u" data ends early");
}

void ExtractContext::StartEntry()
{
    // Not carried over, so that what a damaged entry yields past its end
    // never depends on the entry before it.
    LastByte = 0;
    EntryBytesOut = 0;
    InputLeft = 0;
    OutputCount = 0;
    InputPos = InputBuffer.get();
    OutputPos = OutputWindow.get();
    Owner.Crc32Val = 0xFFFFFFFF;
    CompressedLeft = Owner.file_info->compressed_size();
    EntrySize = Owner.file_info->uncompressed_size();
}

int32_t ExtractContext::ReadNextChunk(uint8_t* Dest)
{
    Owner.CheckCancelPoint();
    TZipHeaderInfo& entry = *Owner.file_info;
    const int32_t chunk = int32_t(std::clamp<int64_t>(entry.compressed_size(), 0, PipelineChunkSize));
    entry.Setcompressed_size(entry.compressed_size() - chunk);
    ReadEntryData(Dest, chunk);
    return chunk;
}

bool ExtractContext::RefillInput()
{
    const int32_t chunk = ReadNextChunk(InputBuffer.get());
    InputLeft = uint16_t(chunk);
    DecryptInput(InputBuffer.get(), chunk);
    InputPos = InputBuffer.get();
    return InputLeft != 0;
}

void ExtractContext::ReadEntryData(uint8_t* Dest, int32_t Count)
{
    if (ReadAcrossDisks(Dest, Count) != Count)
        throw EFatalUnzipError(PrematureEndMsg);
}

ExtractContext::TArchivePlace ExtractContext::Place() const
{
    return {Owner.CurrentDisk, SourceStream->Position()};
}

void ExtractContext::GoTo(const TArchivePlace& Place)
{
    if (Place.Disk != Owner.CurrentDisk)
        SourceStream = Owner.OpenDisk(int32_t(Place.Disk) + 1);
    SourceStream->Seek(Place.Offset, soBeginning);
}

bool ExtractContext::MoveToNextDisk()
{
    if (Owner.ecrec->this_disk() == 0 || Owner.CurrentDisk >= Owner.ecrec->this_disk())
        return false;
    SourceStream = Owner.OpenDisk(int32_t(Owner.CurrentDisk) + 2);
    return true;
}

int32_t ExtractContext::ReadAcrossDisks(uint8_t* Dest, int32_t Count)
{
    int32_t got = ReadFully(*SourceStream, Dest, Count);
    while (got < Count && MoveToNextDisk())
        got += ReadFully(*SourceStream, Dest + got, Count - got);
    return got;
}

void ExtractContext::SkipAcrossDisks(int64_t Count)
{
    // A single archive has no next disk: no need to ask where this one ends.
    if (Owner.ecrec->this_disk() == 0) {
        SourceStream->Seek(Count, soCurrent);
        return;
    }
    for (;;) {
        const int64_t left = SourceStream->Size() - SourceStream->Position();
        if (Count <= left || !MoveToNextDisk()) {
            SourceStream->Seek(Count, soCurrent);
            return;
        }
        Count -= left;
    }
}

void ExtractContext::FlushOutput()
{
    if (OutputCount == 0)
        return;
    const int32_t n = OutputCount;
    OutputPos = OutputWindow.get();
    DecryptOutput(OutputWindow.get(), n);
    if (n > EntrySize - EntryBytesOut)
        throw EBiggerThanUncompressed(BiggerThanUncompressedMsg);
    Target->Deliver(OutputWindow.get(), n);

    UpdateCrc32(Owner.Crc32Val, OutputWindow.get(), n);
    EntryBytesOut += n;
    if (Owner.OnFilePercentDone)
        Owner.OnFilePercentDone(&Owner,
                                int32_t(PercentOf(Owner.file_info->uncompressed_size(), EntryBytesOut)));
    // The run total grows only while someone listens.
    if (Owner.OnTotalPercentDone) {
        Owner.TotalBytesDone += n;
        Owner.OnTotalPercentDone(&Owner,
                                 int32_t(PercentOf(Owner.TotalUncompressedSize, Owner.TotalBytesDone)));
    }
    OutputCount = 0;
    OutputPos = OutputWindow.get();
}

void ExtractContext::BytesToOutput(const uint8_t* Source, int32_t Count)
{
    while (Count > 0) {
        const int32_t k = std::min<int32_t>(Count, PipelineChunkSize - OutputCount);
        std::memcpy(OutputPos, Source, size_t(k));
        OutputPos += k;
        OutputCount = uint16_t(OutputCount + k);
        Source += k;
        Count -= k;
        if (OutputCount == PipelineChunkSize)
            FlushOutput();
    }
}

void ExtractContext::CopyStored()
{
    // Stored data goes straight into the window, without the chunk buffer.
    while (Owner.file_info->compressed_size() > 0) {
        OutputCount = uint16_t(ReadNextChunk(OutputWindow.get()));
        FlushOutput();
    }
}

void ExtractContext::ReadRestOfEntry()
{
    while (Owner.file_info->compressed_size() > 0) {
        const int32_t chunk = ReadNextChunk(InputBuffer.get());
        Owner.decrypt_buff(InputBuffer.get(), chunk);
    }
    InputLeft = 0;
}

// Where decryption happens: normally on each compressed chunk as it is read
// (a caller's OnDecrypt may take that over), but a stored entry never passes
// the chunk reader, so its windows are decrypted, always by the built-in
// ciphers. Data encrypted before compression is decrypted after decoding.
void ExtractContext::DecryptInput(uint8_t* Buffer, int32_t Count)
{
    if (Count <= 0 || !Owner.file_info->Encrypted() || Owner.EncryptBeforeCompress())
        return;
    if (Owner.OnDecrypt)
        Owner.OnDecrypt(&Owner, Buffer, Count, Owner.Password());
    else
        Owner.decrypt_buff(Buffer, Count);
}

// The empty password is a password like any other here: an entry that
// passed its check with it is encrypted with it.
void ExtractContext::DecryptOutput(uint8_t* Buffer, int32_t Count)
{
    if (!Owner.file_info->Encrypted())
        return;
    if (!Owner.EncryptBeforeCompress()) {
        if (Owner.file_info->compression_method() == MethodStored)
            Owner.decrypt_buff(Buffer, Count);
        return;
    }
    if (Owner.OnDecrypt)
        Owner.OnDecrypt(&Owner, Buffer, Count, Owner.Password());
    else
        Owner.decrypt_buff(Buffer, Count);
}

} // namespace tamarack

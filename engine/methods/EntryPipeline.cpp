// The pipeline's slow paths (chunk refill, window delivery), the stored
// method and the decryption of the entry's bytes.
#include "engine/methods/EntryPipeline.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <isa-l/igzip_lib.h>

#include "archive/ZipRecords.h"
#include "engine/Crc32.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/crypto/EntryCipher.h"
#include "engine/methods/EntryTarget.h"
#include "engine/methods/Methods.h"
#include "engine/methods/OutputStage.h"
#include "engine/sets/ArchiveReader.h"

namespace tamarack {

TEntryPipeline::TEntryPipeline(TArchiveReader& AArchive, TPipelineEvents& AEvents)
    : Archive(AArchive),
      Events(AEvents),
      InputBuffer(std::make_unique<uint8_t[]>(InputBufferSize)),
      OwnWindow(std::make_unique<uint8_t[]>(OutputWindowSize)),
      OutputWindow(OwnWindow.get()),
      WorkArea(std::make_unique<uint8_t[]>(WorkAreaSize)),
      InputPos(InputBuffer.get()),
      OutputPos(OutputWindow)
{
}

TEntryPipeline::~TEntryPipeline() = default;

void TEntryPipeline::RaiseDataEndsEarly(const char16_t* What)
{
    throw EEntryDataError(String(What) + u" data ends early");
}

void TEntryPipeline::StartEntry(const TEntryData& Entry, TEntryTarget& ATarget, TEntryDecryption ADecryption)
{
    // A staged entry still open, as after an exception, gives back its stage before the state
    // below is reset.
    AbandonEntry();
    // Not carried over, so that what a damaged entry yields past its end
    // never depends on the entry before it.
    LastByte = 0;
    EntryBytesOut = 0;
    InputLeft = 0;
    OutputCount = 0;
    InputPos = InputBuffer.get();
    // CRC-32 starts from all ones; staged entries get their CRC from the stage instead.
    CrcRegister = 0xFFFFFFFF;
    OutputSinceCancelPoint = 0;
    CompressedLeft = Entry.CompressedSize;
    DataUnread = Entry.CompressedSize;
    EntrySize = Entry.UncompressedSize;
    StoredEntry = Entry.Method == MethodStored;
    Target = &ATarget;
    Decryption = std::move(ADecryption);
    OutputWindow = OwnWindow.get();
    // When staged, decoded bytes go straight into a batch taken from the stage, so the window is
    // that batch and not the pipeline's own.
    if (WantsSecondStage(Entry, ATarget)) {
        if (!Stage)
            Stage = std::make_unique<TOutputStage>();
        Stage->Start(ATarget);
        Staged = true;
        Batch = Stage->TakeBatch();
        BatchUsed = 0;
        OutputWindow = Batch;
    }
    OutputPos = OutputWindow;
}

static_assert(SecondStageMinEntrySize == TOutputStage::BatchCapacity - 1, "the threshold is one batch");

bool TEntryPipeline::WantsSecondStage(const TEntryData& Entry, const TEntryTarget& ATarget) const
{
    // Small entries, targets that must be fed on one thread, and methods that already use the
    // cores themselves are delivered directly.
    if (Entry.UncompressedSize < SecondStageFrom || !ATarget.DeliversOnAnyThread())
        return false;
    const TCompressionMethod* method = FindCompressionMethod(Entry.Method);
    if (method != nullptr && method->UsesTheCores)
        return false;
    // Asked only for large entries: it reads the system's processor list.
    const int32_t threads = DecoderThreads > 0 ? DecoderThreads : int32_t(std::thread::hardware_concurrency());
    return threads >= 2;
}

void TEntryPipeline::FinishEntry()
{
    if (!Staged)
        return;
    // Raising here leaves the entry to AbandonEntry.
    if (BatchUsed > 0)
        Stage->HandOver(BatchUsed);
    LeaveStage();
    // Waits until the stage is idle, also when it raises.
    CrcRegister = Stage->Finish();
}

void TEntryPipeline::AbandonEntry() noexcept
{
    if (!Staged)
        return;
    LeaveStage();
    CrcRegister = Stage->Abandon();
}

void TEntryPipeline::LeaveStage()
{
    Staged = false;
    BatchUsed = 0;
    OutputWindow = OwnWindow.get();
    OutputPos = OutputWindow;
}

int32_t TEntryPipeline::ReadNextChunk(uint8_t* Dest)
{
    Events.CancelPoint();
    OutputSinceCancelPoint = 0;
    // Zero or a negative DataUnread gives a chunk of 0, which RefillInput reports as false.
    const int32_t chunk = int32_t(std::clamp<int64_t>(DataUnread, 0, PipelineChunkSize));
    DataUnread -= chunk;
    ReadEntryData(Dest, chunk);
    return chunk;
}

bool TEntryPipeline::RefillInput()
{
    const int32_t chunk = ReadNextChunk(InputBuffer.get());
    InputLeft = uint16_t(chunk);
    DecryptInput(InputBuffer.get(), chunk);
    InputPos = InputBuffer.get();
    return InputLeft != 0;
}

void TEntryPipeline::ReadEntryData(uint8_t* Dest, int32_t Count)
{
    if (Archive.Read(Dest, Count) != Count)
        throw EFatalUnzipError(PrematureEndMsg);
}

void TEntryPipeline::FlushOutput()
{
    if (OutputCount == 0)
        return;
    const int32_t n = OutputCount;
    // A cancel point comes once more than OutputBetweenCancelPoints bytes have been flushed since
    // the last one, which covers output that needs little input.
    if (OutputSinceCancelPoint + n > OutputBetweenCancelPoints) {
        Events.CancelPoint();
        OutputSinceCancelPoint = 0;
    }
    OutputSinceCancelPoint += n;
    OutputPos = OutputWindow;
    DecryptOutput(OutputWindow, n);
    // Checked before delivery, so no byte past EntrySize ever reaches the target or the stage.
    if (n > EntrySize - EntryBytesOut)
        throw EBiggerThanUncompressed(BiggerThanUncompressedMsg);
    if (Staged) {
        PassToStage(n);
    } else {
        Target->Deliver(OutputWindow, n);
        UpdateCrc32(CrcRegister, OutputWindow, n);
    }
    EntryBytesOut += n;
    Events.OutputDelivered(n, EntryBytesOut, EntrySize);
    OutputCount = 0;
    OutputPos = OutputWindow;
}

void TEntryPipeline::PassToStage(int32_t Count)
{
    BatchUsed += Count;
    // The batch keeps filling while one more full window still fits after the used part; otherwise
    // it is handed over and a fresh one taken.
    if (BatchUsed + OutputWindowSize <= TOutputStage::BatchCapacity) {
        Stage->RaiseIfFailed();
    } else {
        Stage->HandOver(BatchUsed);
        BatchUsed = 0;
        Batch = Stage->TakeBatch();
    }
    // The window slides along the batch, so the next flush's bytes follow the ones already in it.
    OutputWindow = Batch + BatchUsed;
}

void TEntryPipeline::BytesToOutput(const uint8_t* Source, int32_t Count)
{
    while (Count > 0) {
        // Copies in pieces no larger than the room left in the window.
        const int32_t k = std::min(Count, OutputRoom());
        std::memcpy(OutputPos, Source, size_t(k));
        Source += k;
        Count -= k;
        OutputWritten(k);
    }
}

void TEntryPipeline::CopyStored()
{
    // Stored data goes straight into the window, without the chunk buffer.
    while (DataUnread > 0) {
        // Read without DecryptInput; FlushOutput decrypts it through DecryptOutput, which handles
        // stored entries.
        OutputCount = uint16_t(ReadNextChunk(OutputWindow));
        FlushOutput();
    }
}

void TEntryPipeline::ReadRestOfEntry()
{
    while (DataUnread > 0) {
        const int32_t chunk = ReadNextChunk(InputBuffer.get());
        // The skipped bytes still pass through the cipher, as every other chunk read does.
        if (Decryption.Cipher != nullptr)
            Decryption.Cipher->Decrypt(InputBuffer.get(), chunk);
    }
    InputLeft = 0;
}

void TEntryPipeline::DecryptInput(uint8_t* Buffer, int32_t Count)
{
    // A cipher marked AfterDecoding works on the output instead.
    if (Count <= 0 || Decryption.Cipher == nullptr || Decryption.AfterDecoding)
        return;
    if (Decryption.Hook)
        Decryption.Hook(Buffer, Count);
    else
        Decryption.Cipher->Decrypt(Buffer, Count);
}

void TEntryPipeline::DecryptOutput(uint8_t* Buffer, int32_t Count)
{
    if (Decryption.Cipher == nullptr)
        return;
    if (!Decryption.AfterDecoding) {
        // Stored data bypasses DecryptInput, so an input-side cipher is applied here for stored
        // entries only.
        if (StoredEntry)
            Decryption.Cipher->Decrypt(Buffer, Count);
        return;
    }
    // A hook, when set, takes the place of the cipher's own Decrypt.
    if (Decryption.Hook)
        Decryption.Hook(Buffer, Count);
    else
        Decryption.Cipher->Decrypt(Buffer, Count);
}

} // namespace tamarack

// The directory reader's last stage: rebuilding the entries from the local
// headers when the directory cannot be trusted.
#include "archive/DirectoryReader.h"

#include <limits>

#include "archive/Helpers.h"
#include "archive/ZipRecords.h"

namespace tamarack {

namespace {

// The search lets the user interface run once per this many bytes.
inline constexpr int64_t ScanCheckInterval = 10240;

void CheckCancel(const TReadingContext& Context)
{
    if (Context.CheckCancel)
        Context.CheckCancel();
}

bool IsRecordSignature(uint32_t Value)
{
    return Value == LocalFileHeaderSig || Value == CentralFileHeaderSig || Value == EndCentralSig
        || Value == Zip64EndCentralSig;
}

// Whether a data descriptor ends at RecordStart and counts exactly the bytes
// from DataStart to itself; if so Header takes its CRC and sizes. The four
// layouts, longest first: with or without the signature, 32- or 64-bit sizes.
bool TakeDescriptorBefore(TStream& S, int64_t DataStart, int64_t RecordStart, TZipHeaderInfo& Header)
{
    struct TLayout { int32_t Length; bool Signed; bool Wide; };
    static constexpr TLayout Layouts[] = {{24, true, true}, {20, false, true},
                                          {16, true, false}, {12, false, false}};
    for (const TLayout& layout : Layouts) {
        const int64_t at = RecordStart - layout.Length;
        uint8_t raw[24];
        if (at < DataStart || S.Seek(at, soBeginning) != at
            || ReadFully(S, raw, layout.Length) != layout.Length)
            continue;
        const uint8_t* p = raw;
        if (layout.Signed) {
            if (GetLE32(p) != DataDescriptorSig)
                continue;
            p += 4;
        }
        const uint64_t compressed = layout.Wide ? GetLE64(p + 4) : GetLE32(p + 4);
        const uint64_t uncompressed = layout.Wide ? GetLE64(p + 12) : GetLE32(p + 8);
        if (compressed != uint64_t(at - DataStart) || uncompressed > uint64_t(std::numeric_limits<int64_t>::max()))
            continue;
        Header.Setcrc32(GetLE32(p));
        Header.Setcompressed_size(int64_t(compressed));
        Header.Setuncompressed_size(int64_t(uncompressed));
        return true;
    }
    return false;
}

// A streamed entry (descriptor bit set, sizes 0 in its local header) says how
// long it is only behind its data. Searches from DataStart for the next
// record whose descriptor just before it fits, so that the scan can go on
// there and the entry gets its real sizes. Returns that record's position,
// or -1 when no record fits.
int64_t FindStreamedEntryEnd(TStream& S, int64_t DataStart, TZipHeaderInfo& Header, const TReadingContext& Context)
{
    S.Seek(DataStart, soBeginning);
    int64_t position = DataStart;
    uint32_t lastFour = 0;
    uint8_t byte = 0;
    while (S.Read(&byte, 1) == 1) {
        ++position;
        lastFour = lastFour >> 8 | uint32_t(byte) << 24;
        if ((position - DataStart) % ScanCheckInterval == 0)
            CheckCancel(Context);
        if (position - DataStart < 4 || !IsRecordSignature(lastFour))
            continue;
        if (TakeDescriptorBefore(S, DataStart, position - 4, Header))
            return position - 4;
        S.Seek(position, soBeginning);
    }
    return -1;
}

// Moves S to the first local header from its position on: 50 4B 03 04 and a
// version-needed word whose high byte (host system) is below 10; anything
// else is data. False at the end of S.
bool FindFirstLocalHeader(TStream& S, const TReadingContext& Context)
{
    static constexpr uint8_t Signature[] = {0x50, 0x4B, 0x03, 0x04};
    int matched = 0;
    int64_t searched = 0;
    for (;;) {
        uint8_t byte = 0;
        if (S.Read(&byte, 1) != 1)
            return false;
        if (++searched % ScanCheckInterval == 0)
            CheckCancel(Context);
        if (matched < 4) {
            if (byte == Signature[matched])
                ++matched;
            else
                matched = byte == Signature[0] ? 1 : 0;
        } else if (matched == 4) {
            matched = 5;  // low byte of the version: any value
        } else if (byte < 10) {
            S.Seek(-6, soCurrent);
            return true;
        } else {
            matched = 0;
        }
    }
}

} // namespace

TRecoveredDirectory RecoverFromLocalHeaders(TStream& S, int64_t From, const TReadingContext& Context)
{
    TRecoveredDirectory result;
    S.Seek(From, soBeginning);
    if (!FindFirstLocalHeader(S, Context))
        return result;

    result.Entries = std::make_unique<TZipEntries>();
    const int64_t streamSize = S.Size();
    bool descriptorSearchFailed = false;
    // Entries come in the order they lie: each is searched for after the
    // one before.
    const std::unique_ptr<TZipHeaderInfo> header = Context.NewHeader();
    for (;;) {
        if (!header->ReadLocalFromStream(S))
            break;
        CheckCancel(Context);
        // Clamped to the end: a size no file can have ends the scan there.
        const int64_t dataSize = header->compressed_size();
        const int64_t afterName = S.Position();
        const int64_t room = streamSize > afterName ? streamSize - afterName : 0;
        int64_t next = dataSize < 0 || dataSize > room
            ? streamSize
            : afterName
                + Min64(header->Lextra_field_length() + dataSize + (header->HasDescriptor() ? DataDescriptorSize : 0),
                        room);
        // A search that finds nothing has read to the end of the file; one
        // such search per scan keeps a file of many hollow entries linear.
        if (header->HasDescriptor() && dataSize == 0 && !descriptorSearchFailed) {
            const int64_t streamedEnd =
                FindStreamedEntryEnd(S, afterName + header->Lextra_field_length(), *header, Context);
            if (streamedEnd >= 0)
                next = streamedEnd;
            else
                descriptorSearchFailed = true;
        }
        result.Entries->Add(*header);
        S.Seek(next, soBeginning);
    }
    result.StoppedAt = S.Position();
    return result;
}

void TakeCentralHeadersAfterScan(TStream& S, const TReadingContext& Context, TZipEntries& Entries)
{
    TStream* stream = &S;
    const int32_t scanned = Entries.Count();
    const std::unique_ptr<TZipHeaderInfo> header = Context.NewHeader();
    for (int32_t i = 0; i < scanned; ++i) {
        CheckCancel(Context);
        if (!header->ReadCentralFromStream(stream))
            return;
        // A central header of an entry the scan missed stays out: its data
        // was not where the scan could reach it.
        ResolveEntry(*header, 0, true);
        int32_t index = 0;
        if (Entries.Find(header->disk_number_start(), header->relative_offset(), index)) {
            const int64_t offset = Entries[index].relative_offset();
            Entries.Replace(index, *header);
            Entries[index].Setrelative_offset(offset);
        }
        S.Seek(int64_t(header->Cextra_field_length()) + header->file_comment_length(), soCurrent);
    }
}

} // namespace tamarack

#pragma once
// Raw volumes: one ordinary archive cut into numbered pieces (NAME.zip.001,
// NAME.zip.002, ...) by a file splitter or an archiver's volume option,
// read as the one archive it was.

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "platform/Stream.h"
#include "platform/Types.h"

namespace tamarack {

class TLFNFileStream;

// Whether part Name of a set is there: false when it cannot be found
// (errno tells why), its status in Info otherwise. Raises EFOpenError
// "Volume NAME is not a regular file" for a FIFO, a device or a folder, on
// which reading could wait for ever or find no archive.
bool FindSetPart(const String& Name, struct stat& Info);

struct TVolumePart {
    String Name;
    int64_t Size = 0;
    timespec Modified{};
};

// The parts of the set whose first part Path names: Path itself, whose name
// ends in a dot and at least three digits of the value 1 (".001", ".0001"),
// and each next number with as many digits, while it exists. Empty when Path
// names no first part or cannot be found. Raises EFOpenError naming a part
// that is missing before a later one that exists, a part that is no regular
// file, or one that is empty in a set of more than one.
std::vector<TVolumePart> FindVolumeParts(const String& Path);

// The parts read one after the other as one stream that can seek, with
// 64-bit positions; writing is refused. One part is open at a time, so a set
// of thousands of parts needs a single file descriptor.
class TVolumeStream : public TStream {
public:
    // BufSize is the buffer of each part's stream.
    TVolumeStream(std::vector<TVolumePart> Parts, int32_t BufSize);
    ~TVolumeStream() override;
    TVolumeStream(const TVolumeStream&) = delete;
    TVolumeStream& operator=(const TVolumeStream&) = delete;

    // Raises EFOpenError naming a part that can no longer be opened.
    int32_t Read(void* Buffer, int32_t Count) override;
    // Takes nothing.
    int32_t Write(const void* Buffer, int32_t Count) override;
    // -1 for a position before the start, which leaves the position alone.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }
    // Raises EStreamError.
    void SetSize(int64_t NewSize) override;

    // The newest modification time among the parts.
    timespec Modified() const;
    size_t PartCount() const { return FParts.size(); }

    const char* ClassName() const override { return "TVolumeStream"; }

private:
    // The part that holds Position, which lies inside the set.
    size_t PartAt(int64_t Position) const;
    TStream& OpenPart(size_t Index);

    std::vector<TVolumePart> FParts;
    std::vector<int64_t> FStarts;  // where each part begins in the set
    int64_t FSize = 0;
    int64_t FPosition = 0;
    int32_t FBufSize;
    std::unique_ptr<TLFNFileStream> FOpenPart;
    size_t FOpenIndex = 0;
};

// Opens Path to read an archive from: the whole set when Path is the first
// part of raw volumes holding one archive, else the file alone (a ".001"
// with nothing after it, or the first part of a set whose archive spans
// disks, whose parts are found by disk number instead). Raises the errors
// of FindVolumeParts and EFOpenError when the file cannot be opened.
std::unique_ptr<TStream> OpenArchiveStream(const String& Path, bool FlushOut, int32_t BufSize);

} // namespace tamarack

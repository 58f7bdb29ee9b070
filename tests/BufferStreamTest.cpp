/*
 * Tests TS_BufferStream over a counting memory stream, and TLFNFileStream on real files in a
 * temporary directory. The counting stream shows how many reads, writes and seeks reach the
 * wrapped stream, and can cap the bytes it accepts in all to force short writes. The buffer tests
 * cover refills per buffer, reads at the end, and seeks from each origin inside and outside the
 * read-ahead. They also cover buffered writes flushed on destruction, switching between reading
 * and writing, PutBack, and buffer sizes below one. The file tests check pending bytes in Size,
 * open and create errors, and which modes flush on destroy.
 */
#include "archive/BufferStream.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "TestSupport.h"

namespace tamarack {
namespace {

// A memory stream that counts the calls the buffer makes on it and can be
// told to take only so many bytes in all.
class TCountingStream : public TMemoryStream {
public:
    // The initial content goes in through the base class, so neither Writes nor the write limit
    // counts it; the position is then rewound for reading.
    explicit TCountingStream(const std::string& content = {}, int32_t writeLimit = -1)
        : FWriteLimit(writeLimit)
    {
        TMemoryStream::Write(content.data(), int32_t(content.size()));
        TMemoryStream::Seek(0, soBeginning);
    }
    int32_t Read(void* Buffer, int32_t Count) override
    {
        ++Reads;
        return TMemoryStream::Read(Buffer, Count);
    }
    int32_t Write(const void* Buffer, int32_t Count) override
    {
        ++Writes;
        // A negative limit means no cap; otherwise each write takes at most what is left (limit 4
        // and a write of 8 takes 4 and leaves 0 for later writes).
        if (FWriteLimit >= 0) {
            Count = std::min(Count, FWriteLimit);
            FWriteLimit -= Count;
        }
        return TMemoryStream::Write(Buffer, Count);
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        ++Seeks;
        return TMemoryStream::Seek(Offset, Origin);
    }
    std::string Content() const { return std::string(Data().begin(), Data().end()); }

    int Reads = 0;
    int Writes = 0;
    int Seeks = 0;

private:
    int32_t FWriteLimit;
};

std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    // Letters whose pattern shifts every 251 bytes, so a read from the wrong offset rarely matches
    // by chance.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

std::string ReadString(TStream& stream, int32_t count)
{
    std::string bytes(size_t(count), '\0');
    // Shrunk to what Read returned, so a short read shows in the result.
    bytes.resize(size_t(stream.Read(bytes.data(), count)));
    return bytes;
}

std::string FileContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BufferStream, LargeReadIsServedByOneRefillPerBuffer)
{
    const std::string data = Pattern(20000);
    TCountingStream file(data);
    TS_BufferStream stream(&file, 8192);
    int refills = 0;
    stream.OnFillBuffer = [&](TObject* sender) {
        EXPECT_EQ(sender, &stream);
        ++refills;
    };

    // 20000 bytes through an 8192-byte buffer take 8192, 8192 and 3616: three refills, each firing
    // OnFillBuffer with the buffer stream as sender, and three file reads.
    EXPECT_EQ(ReadString(stream, 20000), data);
    EXPECT_EQ(refills, 3);
    EXPECT_EQ(file.Reads, 3);
}

TEST(BufferStream, ReadsAtTheEndDeliverWhatIsLeft)
{
    const std::string data = Pattern(100);
    TCountingStream file(data);
    TS_BufferStream stream(&file, 64);

    // A zero-byte read with a null buffer returns 0 and must not mark the end.
    EXPECT_EQ(stream.Read(nullptr, 0), 0);
    EXPECT_FALSE(stream.IsEof());
    // Asking for 150 of 100 bytes returns the 100 and sets IsEof, and later reads return nothing.
    EXPECT_EQ(ReadString(stream, 150), data);
    EXPECT_TRUE(stream.IsEof());
    EXPECT_EQ(ReadString(stream, 10), "");
    EXPECT_TRUE(stream.IsEof());
}

TEST(BufferStream, SeekFromEndCountsBackWhateverTheSign)
{
    const std::string data = Pattern(1000);
    for (int64_t offset : {-22, 22}) {
        SCOPED_TRACE(offset);
        TCountingStream file(data);
        TS_BufferStream stream(&file, 256);
        // Offsets of -22 and 22 from the end both land at 1000 - 22 = 978.
        EXPECT_EQ(stream.Seek(offset, soEnd), 978);
        EXPECT_EQ(ReadString(stream, 22), data.substr(978));
    }
}

TEST(BufferStream, PositionQueriesKeepTheReadAhead)
{
    const std::string data = Pattern(5000);
    TCountingStream file(data);
    TS_BufferStream stream(&file, 4096);

    EXPECT_EQ(ReadString(stream, 10), data.substr(0, 10));
    // Position and seeks to the current place keep the buffered bytes, so the file is read only
    // once.
    EXPECT_EQ(stream.Position(), 10);
    EXPECT_EQ(stream.Seek(10, soBeginning), 10);
    EXPECT_EQ(stream.Seek(0, soCurrent), 10);
    EXPECT_EQ(ReadString(stream, 10), data.substr(10, 10));
    EXPECT_EQ(file.Reads, 1);
}

TEST(BufferStream, MovingSeekReadsFromTheNewPlace)
{
    const std::string data = Pattern(5000);
    TCountingStream file(data);
    TS_BufferStream stream(&file, 1024);

    ReadString(stream, 10);
    EXPECT_EQ(stream.Seek(4000, soBeginning), 4000);
    EXPECT_EQ(ReadString(stream, 4), data.substr(4000, 4));
    // After reading 4 bytes at 4000 the position is 4004, and -1004 from there gives 3000.
    EXPECT_EQ(stream.Seek(-1004, soCurrent), 3000);
    EXPECT_EQ(ReadString(stream, 4), data.substr(3000, 4));
    // Size must not move the position: the next read continues at 3004.
    EXPECT_EQ(stream.Size(), 5000);
    EXPECT_EQ(ReadString(stream, 2), data.substr(3004, 2));
}

TEST(BufferStream, SeeksInsideTheReadAheadReadNothingAgain)
{
    // Header, skip, data: the way entries are read from an archive.
    const std::string data = Pattern(5000);
    TCountingStream file(data);
    TS_BufferStream stream(&file, 4096);

    EXPECT_EQ(ReadString(stream, 30), data.substr(0, 30));
    // Counted after the first read, so later seeks inside the 4096-byte read-ahead can be shown
    // not to reach the file at all.
    const int seeksAfterFirstRead = file.Seeks;
    EXPECT_EQ(stream.Seek(100, soCurrent), 130);
    EXPECT_EQ(ReadString(stream, 10), data.substr(130, 10));
    EXPECT_EQ(stream.Seek(0, soBeginning), 0);
    EXPECT_EQ(ReadString(stream, 5), data.substr(0, 5));
    // 4096 is exactly the end of the read-ahead; seeking there needs no file seek, but reading
    // there refills.
    EXPECT_EQ(stream.Seek(4096, soBeginning), 4096);
    EXPECT_EQ(stream.Position(), 4096);
    EXPECT_EQ(file.Reads, 1);
    EXPECT_EQ(file.Seeks, seeksAfterFirstRead);
    // Past the read-ahead the next read goes to the file again.
    EXPECT_EQ(ReadString(stream, 4), data.substr(4096, 4));
    EXPECT_EQ(file.Reads, 2);
}

TEST(BufferStream, SeekErrors)
{
    TCountingStream file(Pattern(10));
    TS_BufferStream stream(&file, 16);
    // Origin 3 is not a valid origin, and INT64_MAX past position 10 cannot be reached; each
    // raises EStreamError with its own message.
    EXPECT_EQ(MessageOf<EStreamError>([&] { stream.Seek(0, TSeekOrigin(3)); }),
              u"Invalid seek origin (3)");
    EXPECT_EQ(stream.Seek(0, soEnd), 10);
    EXPECT_EQ(MessageOf<EStreamError>([&] { stream.Seek(INT64_MAX, soCurrent); }), u"Seek error");
}

TEST(BufferStream, WritesGoOutInWholeBuffers)
{
    const std::string data = Pattern(40);
    TCountingStream file;
    {
        TS_BufferStream stream(&file, 16);
        int flushes = 0;
        stream.OnFlushBuffer = [&](TObject*) { ++flushes; };
        // With a 16-byte buffer, 1 byte and then 39 make 40: two full buffers (32 bytes) go out
        // during the writes, and the last 8 stay pending until destruction at the closing brace.
        EXPECT_EQ(stream.Write(data.data(), 1), 1);
        EXPECT_EQ(stream.Write(data.data() + 1, 39), 39);
        EXPECT_EQ(flushes, 2);
        EXPECT_EQ(file.Content(), data.substr(0, 32));
        // Size and Position both count the pending bytes.
        EXPECT_EQ(stream.Size(), 40);
        EXPECT_EQ(stream.Position(), 40);
    }
    EXPECT_EQ(file.Content(), data);
}

TEST(BufferStream, ShortWriteOutIsReported)
{
    // The wrapped stream takes only writeLimit bytes in all; an 8-byte buffer.
    struct Case { const char* what; int32_t count, writeLimit, taken; };
    // With limit 10 the first 8-byte buffer goes out whole and the second only in part (2 bytes),
    // so Write reports 8. When even the first buffer is cut short, it reports 0.
    const Case cases[] = {
        {"the write fills the buffer exactly", 8, 4, 0},
        {"the first of several buffers goes out short", 20, 4, 0},
        {"the second buffer goes out short", 20, 10, 8},
    };
    const std::string data = Pattern(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCountingStream file({}, c.writeLimit);
        TS_BufferStream stream(&file, 8);
        EXPECT_EQ(stream.Write(data.data(), c.count), c.taken);
        // In every case the file ends with exactly writeLimit bytes, the short part included.
        EXPECT_EQ(file.Content(), data.substr(0, size_t(c.writeLimit)));
    }

    TCountingStream file({}, 4);
    TS_BufferStream stream(&file, 8);
    // Two writes of 3 bytes stay in the buffer and report full success; the seek flushes them, the
    // capped file takes 4 of the 6, and the seek fails.
    EXPECT_EQ(stream.Write(data.data(), 3), 3);
    EXPECT_EQ(stream.Write(data.data() + 3, 3), 3);
    EXPECT_EQ(MessageOf<EStreamError>([&] { stream.Seek(0, soBeginning); }), u"Seek error");
}

TEST(BufferStream, SeekFromEndCountsPendingBytes)
{
    const std::string data = Pattern(100);
    TCountingStream file;
    TS_BufferStream stream(&file, 256);
    stream.Write(data.data(), 100);

    // Seeking from the end flushes the 100 pending bytes first, so the end is 100 and reading from
    // 90 finds them in the file.
    EXPECT_EQ(stream.Seek(-10, soEnd), 90);
    EXPECT_EQ(file.Content(), data);
    EXPECT_EQ(ReadString(stream, 20), data.substr(90));
}

TEST(BufferStream, SwitchingDirectionKeepsTheLogicalPosition)
{
    TCountingStream file("abcdefgh");
    {
        TS_BufferStream stream(&file, 4);
        // Reading 3 bytes through a 4-byte buffer has read ahead to 4, yet the write must land at
        // 3, turning "de" into "XY". The next read then resumes at 5.
        EXPECT_EQ(ReadString(stream, 3), "abc");
        EXPECT_EQ(stream.Write("XY", 2), 2);
        EXPECT_EQ(stream.Position(), 5);
        EXPECT_EQ(ReadString(stream, 2), "fg");
    }
    EXPECT_EQ(file.Content(), "abcXYfgh");
}

TEST(BufferStream, WriteAfterReadingToTheEndAppends)
{
    TCountingStream file("abc");
    {
        TS_BufferStream stream(&file, 4);
        // After reading to the end, the write goes at 3 and the file grows to "abcde".
        EXPECT_EQ(ReadString(stream, 10), "abc");
        EXPECT_EQ(stream.Write("de", 2), 2);
    }
    EXPECT_EQ(file.Content(), "abcde");
}

TEST(BufferStream, PutBackReplacesTheByteBefore)
{
    TCountingStream file("abcdef");
    TS_BufferStream stream(&file, 16);
    // Nothing has been read yet, so there is no byte before the position to replace.
    EXPECT_EQ(MessageOf<EStreamError>([&] { stream.PutBack('X'); }), u"Putback overflow");

    EXPECT_EQ(ReadString(stream, 2), "ab");
    // The byte before the position ('b' at 1) is replaced and the position steps back, so the next
    // read starts with 'X'.
    stream.PutBack('X');
    EXPECT_EQ(stream.Position(), 1);
    EXPECT_EQ(ReadString(stream, 3), "Xcd");
}

TEST(BufferStream, BufferSizeBelowOneActsAsOneByte)
{
    // Sizes 0 and -5 must still write and read back the same bytes.
    for (int32_t size : {0, -5}) {
        SCOPED_TRACE(size);
        TCountingStream file;
        TS_BufferStream stream(&file, size);
        EXPECT_EQ(stream.Write("abc", 3), 3);
        EXPECT_EQ(stream.Seek(0, soBeginning), 0);
        EXPECT_EQ(ReadString(stream, 5), "abc");
        EXPECT_EQ(file.Content(), "abc");
    }
}

TEST(LFNFileStream, PendingBytesCountInTheSizeAndReachTheFile)
{
    TTempDir dir;
    const std::string data = Pattern(100);
    {
        // Mode 0xFF00 creates the file. The 8192-byte buffer keeps all 100 bytes pending, so the
        // file on disk is still empty while Size already says 100.
        TLFNFileStream stream(dir / "out.bin", 0xFF00, false, 8192);
        EXPECT_EQ(stream.Write(data.data(), 100), 100);
        EXPECT_EQ(stream.Size(), 100);
        EXPECT_EQ(std::filesystem::file_size(dir.Path() / "out.bin"), 0u);
    }
    EXPECT_EQ(FileContent(dir.Path() / "out.bin"), data);
}

TEST(LFNFileStream, SetSizeThenWriteFromTheStart)
{
    TTempDir dir;
    {
        TLFNFileStream stream(dir / "sized.bin", 0xFF00, true, 64);
        // SetSize leaves the position at the new end, 1000; after SetPosition(0) the write
        // replaces the start, and the size stays 1000.
        stream.SetSize(1000);
        EXPECT_EQ(stream.Position(), 1000);
        stream.SetPosition(0);
        stream.Write("head", 4);
    }
    const std::string content = FileContent(dir.Path() / "sized.bin");
    ASSERT_EQ(content.size(), 1000u);
    EXPECT_EQ(content.substr(0, 4), "head");
}

TEST(LFNFileStream, ReadsAnExistingFileThroughItsHandle)
{
    TTempDir dir;
    const std::string data = Pattern(3000);
    std::ofstream(dir.Path() / "in.bin", std::ios::binary) << data;

    // Mode 0x20 opens an existing file for reading; Handle must be non-negative.
    TLFNFileStream stream(dir / "in.bin", 0x20, true, 1024);
    EXPECT_GE(stream.Handle(), 0);
    EXPECT_EQ(stream.Size(), 3000);
    EXPECT_EQ(stream.Seek(22, soEnd), 2978);
    EXPECT_EQ(ReadString(stream, 100), data.substr(2978));
    EXPECT_TRUE(stream.IsEof());
}

TEST(LFNFileStream, MissingFileRaisesOpenError)
{
    TTempDir dir;
    // A missing file raises EFOpenError and is not created; a file in a missing folder raises
    // EFCreateError.
    EXPECT_THROW(TLFNFileStream(dir / "missing.zip", 0x20, false, 8192), EFOpenError);
    EXPECT_THROW(TLFNFileStream(dir / "no/such/dir/out.bin", 0xFF00, false, 8192), EFCreateError);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing.zip"));
}

TEST(LFNFileStream, FlushOnDestroyNeedsWritableAccess)
{
    struct ModeCase {
        const char* what;
        uint16_t mode;
        bool flushOut;
        bool expected;
    };
    // FlushOnDestroy is true only when asked and the mode allows writing: 0xFF00, 0x41 and 0x42
    // do, and 0x20 does not.
    const ModeCase cases[] = {
        {"create mode opens for writing", 0xFF00, true, true},
        {"not asked", 0xFF00, false, false},
        {"read only", 0x20, true, false},
        {"write only", 0x41, true, true},
        {"read and write", 0x42, true, true},
    };
    TTempDir dir;
    std::ofstream(dir.Path() / "f.bin") << "x";
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TLFNFileStream stream(dir / "f.bin", c.mode, c.flushOut, 16);
        EXPECT_EQ(stream.FlushOnDestroy(), c.expected);
    }
}

} // namespace
} // namespace tamarack

#include "engine/methods/Bzip2Decoder.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/methods/Bzip2Bits.h"
#include "engine/methods/Bzip2Block.h"
#include "engine/methods/Bzip2Marks.h"
#include "engine/methods/Bzip2Workers.h"

namespace tamarack::bzip2 {

namespace {

constexpr size_t ReadSize = 256 * 1024;
// The most compressed bytes a block can take: a code of at most 20 bits for
// each byte and the end, and its tables.
constexpr uint64_t MaxBlockInput = uint64_t(MaxBlockSize + 1) * 20 / 8 + 65536;
constexpr uint64_t HeaderBits = 32;       // "BZh" and the block size digit
constexpr uint64_t MarkBits = 48;
constexpr uint64_t StreamEndBits = MarkBits + 32;  // with the stream's CRC

[[noreturn]] void RaiseDamaged(const std::string& Cause)
{
    throw EDataError("invalid bzip2 data: " + Cause);
}

[[noreturn]] void RaiseEndsEarly()
{
    throw EDataError("bzip2 data ends early");
}

// Walks the streams in order. Ahead of the block being written, the marks
// found in the bytes read so far start candidate blocks, which the workers
// decode from copies of their bytes; a candidate is taken only where the
// block before it ended, so a mark that compressed data holds by chance is
// never used.
class TStreamWalker {
public:
    TStreamWalker(TSource& ASource, TSink& ASink, int32_t Threads)
        : Source(ASource), Sink(ASink), MaxJobs(size_t(2 * Threads))
    {
        if (Threads > 1)
            Workers = std::make_unique<TBlockWorkers>(Threads);
    }

    void Run()
    {
        for (bool first = true; ReadStreamHeader(first); first = false)
            ReadBlocks();
    }

private:
    uint64_t BufferEndBit() const { return (BufferStart + Buffer.size()) * 8; }

    // Appends the next bytes of the source and finds the marks in them;
    // false once the source is used up.
    bool ReadMore()
    {
        if (SourceEnded)
            return false;
        const size_t before = Buffer.size();
        Buffer.resize(before + ReadSize);
        const size_t got = Source.Read(Buffer.data() + before, ReadSize);
        Buffer.resize(before + got);
        SourceEnded = got == 0;
        // A mark may start in the last 47 bits only once nothing follows.
        const uint64_t end = BufferEndBit();
        const uint64_t scanTo = SourceEnded ? end : std::max(ScannedBit, end - std::min(end, MarkBits - 1));
        std::vector<TMark> found;
        // Bytes dropped were scanned already, or lie before the block at hand.
        const uint64_t from = std::max(ScannedBit, BufferStart * 8);
        FindMarks(Buffer.data(), Buffer.size(), from - BufferStart * 8, scanTo - BufferStart * 8, found);
        for (TMark& mark : found) {
            mark.Bit += BufferStart * 8;
            Marks.push_back(mark);
        }
        ScannedBit = scanTo;
        return !SourceEnded;
    }

    // Reads until the bytes reach EndBit; false when the source ends first.
    bool HaveBits(uint64_t EndBit)
    {
        while (BufferEndBit() < EndBit)
            if (!ReadMore())
                return false;
        return true;
    }

    uint64_t BitsAt(uint64_t Bit, int32_t Count) const
    {
        TBitReader bits(Buffer.data(), Buffer.size(), Bit - BufferStart * 8);
        return Count > 32 ? uint64_t(bits.Get(Count - 32)) << 32 | bits.Get(32) : bits.Get(Count);
    }

    // At a byte boundary: "BZh" and the block size digit. After the first
    // stream anything else ends the data.
    bool ReadStreamHeader(bool First)
    {
        HaveBits(Expect + HeaderBits);
        const size_t at = size_t(Expect / 8 - BufferStart);
        const size_t available = std::min<size_t>(Buffer.size() - at, HeaderBits / 8);
        const std::string header(reinterpret_cast<const char*>(Buffer.data() + at), available);
        if (available == HeaderBits / 8 && header.starts_with("BZh") && header[3] >= '1' && header[3] <= '9') {
            BlockSizeLimit = (header[3] - '0') * 100000;
            Expect += HeaderBits;
            return true;
        }
        if (!First)
            return false;
        if (std::string("BZh").starts_with(header))
            RaiseEndsEarly();
        RaiseDamaged("no bzip2 stream header");
    }

    void ReadBlocks()
    {
        uint32_t streamCrc = 0;
        for (;;) {
            ReadAhead();
            if (!HaveBits(Expect + MarkBits))
                RaiseEndsEarly();
            const uint64_t mark = BitsAt(Expect, int32_t(MarkBits));
            if (mark == StreamEndMagic) {
                if (!HaveBits(Expect + StreamEndBits))
                    RaiseEndsEarly();
                if (BitsAt(Expect + MarkBits, 32) != streamCrc)
                    RaiseDamaged("stream CRC mismatch");
                MoveTo((Expect + StreamEndBits + 7) / 8 * 8);
                return;
            }
            if (mark != BlockMagic)
                RaiseDamaged("block header damaged");
            TBlockResult block = TakeBlock();
            if (block.Status == TBlockStatus::InputEnded)
                RaiseEndsEarly();
            if (block.Status == TBlockStatus::Damaged)
                RaiseDamaged(block.Damage);
            if (block.SortedSize > BlockSizeLimit)
                RaiseDamaged("block larger than its stream's block size");
            streamCrc = CombineCrc(streamCrc, block.Crc);
            MoveTo(block.EndBit);
            Sink.Write(block.Output.data(), block.Output.size());
        }
    }

    // The block at Expect: a worker's result when one decoded it from
    // enough bytes, else decoded here.
    TBlockResult TakeBlock()
    {
        if (!Jobs.empty() && Jobs.front()->StartBit == Expect) {
            const std::shared_ptr<TBlockJob> job = std::move(Jobs.front());
            Jobs.pop_front();
            ReadAhead();
            Workers->Wait(*job, [this] { Sink.CancelPoint(); });
            if (job->Result.Status != TBlockStatus::InputEnded) {
                job->Result.EndBit += job->FirstByte * 8;
                return std::move(job->Result);
            }
        }
        return DecodeHere();
    }

    TBlockResult DecodeHere()
    {
        if (!Work)
            Work = std::make_unique<TBlockWork>();
        // Bytes up to the next mark usually hold the whole block.
        while (!HasMarkAfter(Expect) && BufferEndBit() - Expect < MaxBlockInput * 8)
            if (!ReadMore())
                break;
        for (;;) {
            TBlockResult block = DecodeBlock(Buffer.data(), Buffer.size(), Expect - BufferStart * 8, *Work,
                                             [this] { Sink.CancelPoint(); });
            if (block.Status != TBlockStatus::InputEnded || !ReadMore()) {
                block.EndBit += BufferStart * 8;
                return block;
            }
        }
    }

    bool HasMarkAfter(uint64_t Bit) const
    {
        return std::any_of(Marks.begin(), Marks.end(), [&](const TMark& m) { return m.Bit > Bit; });
    }

    // Goes on at Bit: the candidates before it are dropped, and so are the
    // bytes before it once they are many.
    void MoveTo(uint64_t Bit)
    {
        Expect = Bit;
        while (!Jobs.empty() && Jobs.front()->StartBit < Expect) {
            Workers->Abandon(*Jobs.front());
            Jobs.pop_front();
        }
        while (!Marks.empty() && Marks.front().Bit < Expect) {
            Marks.pop_front();
            if (Undispatched > 0)
                --Undispatched;
        }
        const size_t dead = size_t(Expect / 8 - BufferStart);
        if (dead >= ReadSize && dead >= Buffer.size() / 2) {
            Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(dead));
            BufferStart += dead;
        }
    }

    // Keeps the workers fed: reads on while fewer than MaxJobs candidates
    // are out and the bytes ahead are few enough.
    void ReadAhead()
    {
        if (!Workers)
            return;
        for (;;) {
            Dispatch();
            if (Jobs.size() >= MaxJobs || BufferEndBit() - Expect >= MaxJobs * MaxBlockInput * 8 || !ReadMore())
                break;
        }
        Dispatch();
    }

    // Hands each candidate block whose end is known (the next mark, or the
    // end of the data) to the workers.
    void Dispatch()
    {
        while (Jobs.size() < MaxJobs && Undispatched < Marks.size()) {
            const TMark& mark = Marks[Undispatched];
            if (!mark.StartsBlock) {
                ++Undispatched;
                continue;
            }
            const bool last = Undispatched + 1 == Marks.size();
            if (last && !SourceEnded)
                return;
            const uint64_t endBit = last ? BufferEndBit() : Marks[Undispatched + 1].Bit;
            auto job = std::make_shared<TBlockJob>();
            job->StartBit = mark.Bit;
            job->FirstByte = mark.Bit / 8;
            const auto first = Buffer.begin() + std::ptrdiff_t(job->FirstByte - BufferStart);
            const auto end = Buffer.begin() + std::ptrdiff_t((endBit + 7) / 8 - BufferStart);
            job->Input.assign(first, end);
            Workers->Submit(job);
            Jobs.push_back(std::move(job));
            ++Undispatched;
        }
    }

    TSource& Source;
    TSink& Sink;
    const size_t MaxJobs;
    std::unique_ptr<TBlockWork> Work;  // for blocks decoded here

    // The bytes read and not yet dropped, from BufferStart on.
    std::vector<uint8_t> Buffer;
    uint64_t BufferStart = 0;
    bool SourceEnded = false;
    // Marks at or after Expect, of the bits up to ScannedBit; those from
    // Undispatched on are not yet handed out.
    std::deque<TMark> Marks;
    uint64_t ScannedBit = 0;
    size_t Undispatched = 0;
    std::deque<std::shared_ptr<TBlockJob>> Jobs;  // in order of their start

    uint64_t Expect = 0;  // where the next header, block or stream end starts
    int32_t BlockSizeLimit = 0;

    // Last, so that its threads stop before the rest goes.
    std::unique_ptr<TBlockWorkers> Workers;
};

} // namespace

void Decode(TSource& Source, TSink& Sink, int32_t Threads)
{
    TStreamWalker walker(Source, Sink, std::max(Threads, 1));
    walker.Run();
}

} // namespace tamarack::bzip2

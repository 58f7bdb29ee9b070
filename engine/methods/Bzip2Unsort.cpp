#include "engine/methods/Bzip2Unsort.h"

#include <algorithm>
#include <cstring>

namespace tamarack::bzip2 {

namespace {

// A link holds the index of the next entry (20 bits for the largest block)
// above its own byte; the top bit, free, marks where a walk begins.
constexpr uint32_t WalkStart = 0x80000000u;
// Enough walks that the loads waiting on memory overlap (measured: 12 were
// clearly slower, 96 a little faster than 48); their state stays in the
// first cache level. Each walk looks its next entry up ahead of time, so
// that the load has arrived when the walk's turn comes again.
constexpr int32_t MaxWalks = 96;
constexpr int32_t StretchSize = 4 * 1024;

// Links[j] comes to hold the index of the entry after entry j (from bit 8
// on) beside entry j's byte.
void LinkSortedBytes(uint32_t* Links, int32_t Size, const int32_t* ByteCount)
{
    int32_t next[256];
    int32_t sum = 0;
    for (int32_t b = 0; b < 256; ++b) {
        next[b] = sum;
        sum += ByteCount[b];
    }
    for (int32_t i = 0; i < Size; ++i) {
        const uint32_t byte = Links[i] & 0xFF;
        Links[next[byte]++] |= uint32_t(i) << 8;
    }
}

struct TWalk {
    uint32_t At;       // the entry whose byte comes next
    uint8_t* Out;      // where it goes
    uint8_t* OutEnd;   // the end of the current stretch
    int32_t Stretch;   // the current stretch
    int32_t Id;        // the walk's index in Begins
};

// The walks and their stretches: walk w begins at Begins[w], its bytes fill
// stretch FirstStretch[w] and those chained after it, and it stops before
// EndsAt[w], the entry of the walk that comes next in the block (itself
// when it is alone in a round).
class TWalks {
public:
    TWalks(uint32_t* ALinks, int32_t Size, TUnsortWork& AWork) : Links(ALinks), Work(AWork)
    {
        const size_t stretches = size_t(Size / StretchSize + MaxWalks + 1);
        if (Work.StretchLength.size() < stretches) {
            Work.StretchBytes.resize(stretches * StretchSize);
            Work.StretchLength.resize(stretches);
            Work.NextStretch.resize(stretches);
        }
    }

    // A walk that begins at Links[Begin], which is marked for the others
    // to stop at.
    void Add(uint32_t Begin)
    {
        Links[Begin] |= WalkStart;
        const int32_t id = Count++;
        Begins[id] = Begin;
        Walks[id] = {Begin, nullptr, nullptr, -1, id};
        FirstStretch[id] = NewStretch(Walks[id]);
    }

    // Steps every walk once in turn until each has reached an entry some
    // walk began at.
    void Run()
    {
        // Each walk's first entry is marked as a beginning: take it unmarked.
        for (int32_t w = 0; w < Count; ++w)
            Take(Walks[w], Links[Walks[w].At] & ~WalkStart);
        int32_t running = Count;
        while (running > 0)
            for (int32_t w = 0; w < running;) {
                TWalk& walk = Walks[w];
                const uint32_t link = Links[walk.At];
                if (link & WalkStart) {
                    Finish(walk);
                    walk = Walks[--running];
                    continue;
                }
                Take(walk, link);
                ++w;
            }
    }

    // Copies the stretches into Bytes, walk after walk from walk 0 on, until
    // a walk ends where walk 0 began; answers how many bytes that gave.
    int32_t Gather(uint8_t* Bytes) const
    {
        int32_t written = 0;
        int32_t w = 0;
        do {
            for (int32_t s = FirstStretch[w]; s >= 0; s = Work.NextStretch[s]) {
                std::memcpy(Bytes + written, Work.StretchBytes.data() + size_t(s) * StretchSize,
                            size_t(Work.StretchLength[s]));
                written += Work.StretchLength[s];
            }
            w = int32_t(std::find(Begins, Begins + Count, EndsAt[w]) - Begins);
        } while (w != 0);
        return written;
    }

private:
    void Take(TWalk& Walk, uint32_t Link)
    {
        if (Walk.Out == Walk.OutEnd) {
            const int32_t full = Walk.Stretch;
            Work.NextStretch[full] = NewStretch(Walk);
        }
        *Walk.Out++ = uint8_t(Link);
        Walk.At = Link >> 8;
        __builtin_prefetch(Links + Walk.At);
    }

    int32_t NewStretch(TWalk& Walk)
    {
        if (Walk.Stretch >= 0)
            Work.StretchLength[Walk.Stretch] = StretchSize;
        const int32_t s = UsedStretches++;
        Work.NextStretch[s] = -1;
        Walk.Stretch = s;
        Walk.Out = Work.StretchBytes.data() + size_t(s) * StretchSize;
        Walk.OutEnd = Walk.Out + StretchSize;
        return s;
    }

    void Finish(const TWalk& Walk)
    {
        Work.StretchLength[Walk.Stretch] =
            int32_t(Walk.Out - (Work.StretchBytes.data() + size_t(Walk.Stretch) * StretchSize));
        EndsAt[Walk.Id] = Walk.At;
    }

    uint32_t* const Links;
    TUnsortWork& Work;
    int32_t Count = 0;
    int32_t UsedStretches = 0;
    TWalk Walks[MaxWalks];  // the running ones first
    uint32_t Begins[MaxWalks];
    uint32_t EndsAt[MaxWalks];
    int32_t FirstStretch[MaxWalks];
};

} // namespace

void UnsortBytes(uint32_t* Links, int32_t Size, const int32_t* ByteCount, uint32_t Start, TUnsortWork& Work,
                 uint8_t* Bytes)
{
    LinkSortedBytes(Links, Size, ByteCount);
    // Walk 0 begins with the block's first byte; the others at entries
    // spread evenly over the sorted bytes, which lie anywhere in the block.
    TWalks walks(Links, Size, Work);
    const uint32_t first = Links[Start] >> 8;
    walks.Add(first);
    const int32_t count = std::min(MaxWalks, Size);
    for (int32_t w = 1; w < count; ++w) {
        const uint32_t begin = uint32_t(int64_t(w) * Size / count);
        if (begin != first)
            walks.Add(begin);
    }
    walks.Run();
    // The walks laid end to end from walk 0 make one round through the
    // links. A block that repeats itself has a round per repetition, and
    // the round at hand gives the rest.
    const int32_t round = walks.Gather(Bytes);
    for (int32_t k = round; k < Size; ++k)
        Bytes[k] = Bytes[k - round];
}

} // namespace tamarack::bzip2

#pragma once

#include <cstdint>

namespace tamarack {

// What the pipeline tells the one who runs it.
class TPipelineEvents {
public:
    virtual ~TPipelineEvents() = default;
    // Before each chunk is read: where a run may be cancelled or paused.
    virtual void CancelPoint() = 0;
    // Count bytes of the entry went to its target; EntryDone of EntrySize
    // are out now.
    virtual void OutputDelivered(int32_t Count, int64_t EntryDone, int64_t EntrySize) = 0;
    // A decoder's tables did not fit in memory; the entry comes out short.
    virtual void DecoderOutOfMemory() = 0;
};

} // namespace tamarack

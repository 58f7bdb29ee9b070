// TEntryPipeline::RunLibraryDecoder: the one loop behind every method a
// decompression library decodes. It hands the library whole chunks of the
// entry's data and whole output windows, so the library's own fast loops
// run over large buffers while memory stays bounded by the pipeline's.
#include "engine/methods/EntryPipeline.h"

#include <algorithm>

#include "engine/Exceptions.h"
#include "engine/methods/LibraryDecoder.h"
#include "platform/Text.h"

namespace tamarack {

void TLibraryDecoder::DamagedData(const String& Detail) const
{
    String cause = u"invalid " + String(DataName) + u" data";
    if (!Detail.empty())
        cause += u": " + Detail;
    throw EEntryDataError(cause);
}

uint32_t TEntryPipeline::TakeRestOfChunk(uint8_t*& Data)
{
    uint16_t first;
    if (ReadCompressedByte(first) == 0)
        return 0;
    Data = InputPos - 1;
    const int64_t more = std::min<int64_t>(InputLeft, std::max<int64_t>(CompressedLeft, 0));
    InputPos += more;
    InputLeft = uint16_t(InputLeft - more);
    CompressedLeft -= more;
    return uint32_t(1 + more);
}

void TEntryPipeline::RunLibraryDecoder(TLibraryDecoder& Decoder)
{
    TByteSpan input;
    TByteSpan output{OutputWindow, PipelineChunkSize};
    bool inputUsedUp = false;
    for (;;) {
        // Once the data is used up the library gets nothing more: a complete
        // stream can still drain its pending output, a truncated one stops
        // making progress.
        if (input.Size == 0 && !inputUsedUp) {
            input.Size = TakeRestOfChunk(input.Data);
            inputUsedUp = input.Size == 0;
        }
        const uint32_t inputBefore = input.Size;
        const uint32_t roomBefore = output.Size;
        const bool finished = Decoder.Decode(input, output);
        // A library given input and room always moves on; one that does not
        // has run out of data.
        const bool progressed = input.Size != inputBefore || output.Size != roomBefore;
        if (output.Size == 0 || finished) {
            OutputCount = uint16_t(PipelineChunkSize - output.Size);
            FlushOutput();
            output = {OutputWindow, PipelineChunkSize};
        }
        if (finished)
            return;
        if (!progressed)
            RaiseDataEndsEarly(Decoder.DataName);
    }
}

} // namespace tamarack

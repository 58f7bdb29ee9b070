// DecodePpmd: the PPMd method (variant I, revision 1). The
// entry's data opens with two bytes, little-endian: bits 0 to 3 the model
// order less one, bits 4 to 11 the model's memory in MiB less one, bits 12
// to 15 what to do when that memory is used up (0 restart the model, 1 cut
// it down). A range-coded stream of symbols follows.
#include "engine/methods/Decoders.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/Exceptions.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/PpmdModel.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// The range decoder looks ahead by four bytes, and the stream ends with an
// end mark after the entry's bytes: decoding those bytes never reads past
// the data.
constexpr int64_t MaxBytesPastEnd = 0;
// From this size on an entry reaches all over its model, and huge pages
// pay for clearing them whole; a smaller one touches little of it.
constexpr int64_t HugePagesFromEntrySize = int64_t(1) << 20;

} // namespace

void DecodePpmd(TEntryPipeline& Pipe, const TDecoderParams&)
{
    uint16_t low = 0;
    uint16_t high = 0;
    if (Pipe.ReadCompressedByte(low) == 0 || Pipe.ReadCompressedByte(high) == 0)
        Pipe.RaiseDataEndsEarly(u"PPMd");
    const uint32_t header = low | uint32_t(high) << 8;
    const uint32_t order = (header & 0x0F) + 1;
    // Eight bits: 1 to 256 MiB, never more.
    const uint32_t memoryMiB = ((header >> 4) & 0xFF) + 1;
    const uint32_t restoration = header >> 12;
    if (order < PpmdMinOrder)
        throw EEntryDataError(u"invalid PPMd data: model order " + IntToStr(int32_t(order)));
    if (restoration > prCutOff)
        throw EEntryDataError(u"invalid PPMd data: unknown restoration method "
                              + IntToStr(int32_t(restoration)));

    // The model is as large as the header says: the data was coded
    // against a model of that size. Only the pages it touches are really
    // taken, but a large model on a long entry fills them.
    TMemoryReservation memory = Pipe.ReserveMemory();
    memory.GrowTo(uint64_t(memoryMiB) << 20, u"PPMd");
    std::unique_ptr<TPpmdModel> model;
    try {
        model = std::make_unique<TPpmdModel>(order, memoryMiB << 20, TPpmdRestoration(restoration),
                                             Pipe.EntrySize >= HugePagesFromEntrySize);
    } catch (const std::bad_alloc&) {
        throw EEntryDataError(u"not enough memory for the PPMd model (" + IntToStr(int32_t(memoryMiB))
                              + u" MiB)");
    }
    TPpmdRangeDecoder rc(Pipe);
    rc.Start();
    // A window's room at a time: a symbol costs only a few instructions
    // besides the model's, so the checks of reading past the data come once
    // per window, before any of it is delivered.
    for (int64_t left = Pipe.EntrySize; left > 0;) {
        const int32_t room = int32_t(std::min<int64_t>(left, Pipe.OutputRoom()));
        uint8_t* const out = Pipe.OutputPos;
        for (int32_t i = 0; i < room; ++i) {
            const int32_t symbol = model->DecodeSymbol(rc);
            if (symbol < 0) {
                if (symbol == -1 || rc.BytesPastEnd() > MaxBytesPastEnd)
                    Pipe.RaiseDataEndsEarly(u"PPMd");
                throw EEntryDataError(u"invalid PPMd data");
            }
            out[i] = uint8_t(symbol);
        }
        if (rc.BytesPastEnd() > MaxBytesPastEnd)
            Pipe.RaiseDataEndsEarly(u"PPMd");
        Pipe.OutputWritten(room);
        left -= room;
    }
    Pipe.FlushOutput();
}

} // namespace tamarack

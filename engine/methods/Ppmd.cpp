// DecodePpmd: the PPMd method (variant I, revision 1). The
// entry's data opens with two bytes, little-endian: bits 0 to 3 the model
// order less one, bits 4 to 11 the model's memory in MiB less one, bits 12
// to 15 what to do when that memory is used up (0 restart the model, 1 cut
// it down). A range-coded stream of symbols follows.
#include "engine/methods/Decoders.h"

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
        model = std::make_unique<TPpmdModel>(order, memoryMiB << 20, TPpmdRestoration(restoration));
    } catch (const std::bad_alloc&) {
        throw EEntryDataError(u"not enough memory for the PPMd model (" + IntToStr(int32_t(memoryMiB))
                              + u" MiB)");
    }
    TPpmdRangeDecoder rc(Pipe);
    rc.Start();
    for (int64_t left = Pipe.EntrySize; left > 0; --left) {
        const int32_t symbol = model->DecodeSymbol(rc);
        if (rc.BytesPastEnd() > MaxBytesPastEnd || symbol == -1)
            Pipe.RaiseDataEndsEarly(u"PPMd");
        if (symbol < 0)
            throw EEntryDataError(u"invalid PPMd data");
        Pipe.OutputByte(uint8_t(symbol));
    }
    Pipe.FlushOutput();
}

} // namespace tamarack

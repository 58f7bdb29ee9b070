// The memory budget the decoders share: a reservation waits for what others
// give back, leaves its wait on a cancel and refuses what can never fit;
// each decoder with a large part reserves what its entry can use.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/Exceptions.h"
#include "engine/methods/MemoryBudget.h"
#include "tests/DecoderRig.h"
#include "tests/LibraryCompress.h"
#include "tests/TestSupport.h"

namespace tamarack {
namespace {

constexpr uint64_t MiB = uint64_t(1) << 20;

void NoCancel() {}

TEST(MemoryBudget, AReservationWaitsUntilAnotherIsGivenBack)
{
    TMemoryBudget budget(100 * MiB);
    auto first = std::make_unique<TMemoryReservation>(budget, NoCancel);
    first->GrowTo(60 * MiB, u"LZMA");
    std::atomic<bool> granted = false;
    std::thread second([&] {
        TMemoryReservation reservation(budget, NoCancel);
        reservation.GrowTo(60 * MiB, u"LZMA");
        granted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(granted);
    first.reset();
    second.join();
    EXPECT_TRUE(granted);
}

TEST(MemoryBudget, ACancelEndsTheWaitAndTakesNothing)
{
    TMemoryBudget budget(10 * MiB);
    TMemoryReservation held(budget, NoCancel);
    held.GrowTo(8 * MiB, u"LZMA");
    int looks = 0;
    TMemoryReservation waiting(budget, [&] {
        if (++looks == 3)
            throw EUserCanceled(u"canceled");
    });
    EXPECT_THROW(waiting.GrowTo(4 * MiB, u"LZMA"), EUserCanceled);
    EXPECT_EQ(waiting.Bytes(), 0u);
    TMemoryReservation rest(budget, NoCancel);
    rest.GrowTo(2 * MiB, u"LZMA");
    EXPECT_EQ(rest.Bytes(), 2 * MiB);
}

TEST(MemoryBudget, MoreThanTheWholeBudgetIsRefusedWithTheAmount)
{
    TMemoryBudget budget(60 * MiB);
    TMemoryReservation reservation(budget, NoCancel);
    reservation.GrowTo(60 * MiB, u"LZMA");
    EXPECT_EQ(MessageOf<EEntryDataError>([&] { reservation.GrowTo(60 * MiB + 1, u"LZMA"); }),
              u"LZMA data needs 61 MiB of memory, more than the budget of 60 MiB");
    // What it held stays held.
    EXPECT_EQ(reservation.Bytes(), 60 * MiB);
}

// An XZ stream whose block asks for a dictionary of DictionaryCode (the
// LZMA2 property byte: 33 is 384 MiB, 40 is 4 GiB), its header's CRC made
// right again.
std::string XzAskingForDictionary(uint8_t DictionaryCode)
{
    std::string xz = XzCompress("small");
    // Stream header (12 bytes), then the block header: size, flags, filter
    // 0x21 with one property byte, padding, CRC-32 of the 8 bytes before it.
    constexpr size_t block = 12;
    EXPECT_EQ(xz.substr(block, 4), std::string("\x02\x00\x21\x01", 4));
    xz[block + 4] = char(DictionaryCode);
    const uint32_t crc = Crc32Of(std::string_view(xz).substr(block, 8));
    for (int i = 0; i < 4; ++i)
        xz[block + 8 + i] = char(crc >> (8 * i));
    return xz;
}

TEST(MemoryBudget, DecodersReserveWhatTheirEntryCanUse)
{
    const std::string text = NoiseBytes(300000) + std::string(700000, 'a');
    const std::string lzmaNamingOneGiB = LzmaZipCompressNaming(text, 1u << 30);
    // A block of noise twice: its one match reaches 20 bytes back.
    const std::string repeatedNoise = NoiseBytes(20) + NoiseBytes(20);
    const std::string lzmaNamingFourGiB = LzmaZipCompressNaming(repeatedNoise, 0xFFFFFFFF);
    // PPMd order 6 with the largest model, 256 MiB, then a few bytes.
    const std::string ppmdLargest = std::string("\xf5\x0f", 2) + std::string(20, '\0');
    // Magic, no flags, a window of 2^31 bytes.
    const std::string zstdTwoGiB = std::string("\x28\xb5\x2f\xfd\x00\xa8", 6) + std::string(20, '\0');
    struct TCase {
        const char* What;
        TMethodDecoder Decoder;
        uint16_t Method;
        std::string Data;
        int64_t EntrySize;
        uint64_t BudgetMiB;
        std::string Output;  // when it decodes
        const char* Error;
    } cases[] = {
        // The dictionary is cut to the entry: 1 MiB of it under 8 MiB.
        {"LZMA naming 1 GiB on 1 MB", &DecodeLzma, MethodLzma, lzmaNamingOneGiB, int64_t(text.size()), 8, text, ""},
        {"LZMA naming 1 GiB on an entry of 2 GiB", &DecodeLzma, MethodLzma, lzmaNamingOneGiB, int64_t(2) << 30, 512,
         "", "LZMA data needs 1025 MiB of memory, more than the budget of 512 MiB"},
        // The longest history a ring can count; the entry's 40 bytes end early.
        {"LZMA naming 4 GiB on an entry of 5 GiB", &DecodeLzma, MethodLzma, lzmaNamingFourGiB, int64_t(5) << 30, 8192,
         "", "LZMA data ends early"},
        // XZ blocks name no size: the dictionary is counted as it is, and one
        // over 256 MiB decodes where the budget holds it.
        {"XZ of 384 MiB in a budget of 512", &DecodeXz, MethodXz, XzAskingForDictionary(33), 5, 512, "small", ""},
        {"XZ of 384 MiB in a budget of 256", &DecodeXz, MethodXz, XzAskingForDictionary(33), 5, 256, "",
         "XZ data needs 385 MiB of memory, more than the budget of 256 MiB"},
        {"XZ of 4 GiB", &DecodeXz, MethodXz, XzAskingForDictionary(40), 5, 512, "",
         "XZ data needs 4097 MiB of memory, more than the budget of 512 MiB"},
        {"Zstandard window of 2 GiB", &DecodeZstandard, MethodZstandard, zstdTwoGiB, 1000, 512, "",
         "Zstandard data needs 2049 MiB of memory, more than the budget of 512 MiB"},
        // The model's size is the format's: the data was coded against it.
        {"PPMd model of 256 MiB", &DecodePpmd, MethodPpmd, ppmdLargest, 1000, 255, "",
         "PPMd data needs 256 MiB of memory, more than the budget of 255 MiB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TMemoryBudget budget(c.BudgetMiB * MiB);
        const TDecoded decoded = Decode(c.Decoder, c.Method, FlagLzmaEndMarker, c.Data, c.EntrySize, -1, &budget);
        EXPECT_EQ(Utf16ToUtf8(decoded.Error), c.Error);
        EXPECT_TRUE(decoded.Output == c.Output) << "output of " << decoded.Output.size() << " bytes differs";
    }
}

} // namespace
} // namespace tamarack

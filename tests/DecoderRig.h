#pragma once
// Aids for the tests of the old-method decoders: an entry run straight
// through a decoder, and whole fixture archives extracted.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "engine/methods/Decoders.h"
#include "tests/BitWriter.h"
#include "tests/PipelineRig.h"
#include "tests/TestSupport.h"

namespace tamarack {

struct TDecoded {
    std::string Output;
    String Error;  // the damage the decoder reported; empty when none
    int64_t CompressedLeft = 0;
};

// Runs Data through Decoder as an entry of Method and Flags whose stored
// size is EntrySize. Data may carry junk behind the entry's compressed
// bytes when CompressedSize says how many they are. Budget: the decoder's
// memory budget, the process's one when null.
inline TDecoded Decode(TMethodDecoder Decoder, uint16_t Method, uint16_t Flags,
                       const std::string& Data, int64_t EntrySize, int64_t CompressedSize = -1,
                       TMemoryBudget* Budget = nullptr)
{
    TPipelineRig rig;
    if (Budget != nullptr)
        rig.Ctx.MemoryBudget = Budget;
    // As an earlier entry may have left it: no output may depend on it.
    std::memset(rig.Ctx.WorkArea.get(), 0xA5, WorkAreaSize);
    rig.Method = Method;
    rig.Flags = Flags;
    rig.StartEntry(Data, EntrySize, CompressedSize);
    TDecoded result;
    try {
        rig.Decode(Decoder);
    } catch (const EEntryDataError& e) {
        result.Error = e.Message();
    }
    result.Output = rig.Written();
    result.CompressedLeft = rig.Ctx.CompressedLeft;
    return result;
}

struct TFixtureRun {
    int32_t Extracted = 0;
    std::vector<std::string> Failures;  // entry name and why
};

// Extracts the fixture archive Name with every entry's verdict (its stored
// size and CRC) as the judge.
inline TFixtureRun ExtractFixture(const std::string& Name)
{
    TTempDir temp;
    TOttar zip(nullptr);
    TFixtureRun run;
    zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t Index) {
        run.Failures.push_back(Utf16ToUtf8(zip.EntryFullName(Index) + u": " +
                                           zip.LastEntryFailure().Detail));
    };
    zip.SetZipName(Utf8ToUtf16(std::string(TAMARACK_FIXTURES "/") + Name));
    zip.SetDestDir(temp / "dest");
    zip.FilesList().Add(u"*");
    run.Extracted = zip.UnZip();
    return run;
}

// Each fixture archive of Names has Entries entries, and each passes.
inline void ExpectFixturesExtractWhole(std::initializer_list<const char*> Names, int32_t Entries)
{
    for (const char* name : Names) {
        SCOPED_TRACE(name);
        const TFixtureRun run = ExtractFixture(name);
        EXPECT_EQ(run.Extracted, Entries);
        EXPECT_EQ(run.Failures, std::vector<std::string>{});
    }
}

} // namespace tamarack

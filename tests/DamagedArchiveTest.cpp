// Archives cut short at every byte and changed at seeded places: whatever
// the damage, extraction must neither crash nor hang, and no file it calls
// good may differ from what the archive was made of.
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Ottar.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

struct TDamageCase {
    const char* what;
    TZipWriter archive;
};

std::vector<TDamageCase> DamageCases()
{
    TZipWriter stored;
    stored.Entries = {StoredEntry("a.txt", "alpha alpha alpha"), StoredEntry("empty.txt", ""),
                      StoredEntry("dir/b.txt", "bravo")};
    TZipWriter deflated;
    deflated.Entries = {DeflatedEntry("a.txt", std::string(400, 'a') + "tail"),
                        DeflatedEntry("noise.bin", NoiseBytes(300))};
    TZipWriter descriptor;
    descriptor.Entries = {DeflatedEntry("streamed.txt", "streamed through a descriptor"),
                          StoredEntry("after.txt", "after")};
    descriptor.Entries[0].Flags = 0x0008;
    return {{"stored", stored}, {"deflated", deflated}, {"with a data descriptor", descriptor}};
}

std::string ReadWhole(const std::filesystem::path& Path)
{
    std::ifstream file(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Extracts every entry of Bytes, rebuilding a damaged directory; answers
// the contents of the files the component called good.
std::vector<std::string> ExtractGoodFiles(const TTempDir& Temp, const std::string& Bytes)
{
    const std::filesystem::path archive = Temp.Path() / "damaged.zip";
    const std::filesystem::path dest = Temp.Path() / "dest";
    std::filesystem::remove_all(dest);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << Bytes;

    std::vector<std::string> good;
    TOttar zip(nullptr);
    zip.SetIncompleteZipMode(izAssumeBad);
    zip.SetDoAll(true);
    zip.SetRecreateDirs(true);
    zip.SetOverwriteMode(Always);
    zip.OnEndUnZip = [&](TObject*, int32_t, const String& FName) {
        good.push_back(ReadWhole(Utf16ToUtf8(FName)));
    };
    try {
        zip.SetZipName(Utf8ToUtf16(archive.string()));
        zip.SetDestDir(Utf8ToUtf16(dest.string()));
        zip.UnZip();
    } catch (const Exception&) {
        // Refusing a damaged archive is fine; calling bad data good is not.
    }
    return good;
}

TEST(DamagedArchive, CutOrChangedArchivesNeverYieldWrongFiles)
{
    std::mt19937 random(20261212);
    for (const TDamageCase& c : DamageCases()) {
        SCOPED_TRACE(c.what);
        std::set<std::string> originals;
        for (const TZipEntryRecipe& e : c.archive.Entries)
            originals.insert(e.Content.value_or(e.Data));
        const std::string whole = c.archive.Bytes();
        TTempDir temp;
        ASSERT_EQ(ExtractGoodFiles(temp, whole).size(), c.archive.Entries.size());

        std::vector<std::string> damaged;
        for (size_t length = 0; length < whole.size(); ++length)
            damaged.push_back(whole.substr(0, length));
        for (int i = 0; i < 300; ++i) {
            std::string changed = whole;
            changed[random() % changed.size()] = char(random());
            damaged.push_back(changed);
        }
        for (size_t i = 0; i < damaged.size(); ++i)
            for (const std::string& content : ExtractGoodFiles(temp, damaged[i]))
                EXPECT_EQ(originals.count(content), 1u) << "damaged archive " << i;
    }
}

} // namespace
} // namespace tamarack

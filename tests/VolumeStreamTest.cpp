/*
 * Checks that numbered pieces NAME.001, NAME.002 and onward are found as one set by
 * FindVolumeParts, read as one stream by TVolumeStream, and listed and extracted as one archive by
 * TOttar. Missing, empty or non-file parts raise EFOpenError naming the part. A whole archive
 * named like a first part, an unrelated file with the next number, and the disks of a split set
 * are not joined. Each test writes its pieces into a TTempDir, which removes them afterwards.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/VolumeStream.h"
#include "engine/Exceptions.h"
#include "engine/Ottar.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "tests/ExtractRig.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

namespace tamarack {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& Path, const std::string& Bytes)
{
    // Uses a temporary binary stream, so the bytes land unchanged and the file is closed at the
    // end of the statement.
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// Cuts Bytes into pieces of PieceSize named Stem + "001", Stem + "002" ...,
// as a file splitter does.
void WriteVolumes(const fs::path& Folder, const std::string& Stem, const std::string& Bytes, size_t PieceSize)
{
    // Numbers start at 1 and are padded to three digits, and the last piece takes the rest. For
    // example, 9 bytes in pieces of 3 give s.001 "abc", s.002 "def" and s.003 "ghi"; empty Bytes
    // write no file at all.
    for (size_t at = 0, number = 1; at < Bytes.size(); at += PieceSize, ++number) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03zu", number);
        WriteBytes(Folder / (Stem + suffix), Bytes.substr(at, PieceSize));
    }
}

std::vector<std::string> PartNames(const std::vector<TVolumePart>& Parts, const fs::path& Folder)
{
    std::vector<std::string> names;
    for (const TVolumePart& part : Parts)
        names.push_back(fs::path(Utf16ToUtf8(part.Name)).lexically_relative(Folder).string());
    return names;
}

std::string ReadAt(TStream& S, int64_t Position, int32_t Count)
{
    std::string out(size_t(Count), '\0');
    EXPECT_EQ(S.Seek(Position, soBeginning), Position);
    // Shrinks to the count Read returned, so a read past the end yields a shorter string.
    out.resize(size_t(S.Read(out.data(), Count)));
    return out;
}

struct NamingCase {
    const char* what;
    std::vector<std::string> files;
    std::string opened;
    std::vector<std::string> parts;
};

TEST(VolumeStream, PartsAreTheNextNumbersWithAsManyDigits)
{
    // An empty list means the opened name starts no set. The name must be the .001 part, two
    // digits are not enough, a name of digits alone does not count, the opened file must exist,
    // and a later part must keep the first part's digit count: a.zip.002 beside a.zip.0001 is left
    // out.
    const NamingCase cases[] = {
        {"three parts", {"a.zip.001", "a.zip.002", "a.zip.003"}, "a.zip.001",
         {"a.zip.001", "a.zip.002", "a.zip.003"}},
        {"without .zip", {"a.001", "a.002"}, "a.001", {"a.001", "a.002"}},
        {"four digits", {"a.zip.0001", "a.zip.0002", "a.zip.002"}, "a.zip.0001", {"a.zip.0001", "a.zip.0002"}},
        {"a first part alone", {"a.zip.001"}, "a.zip.001", {"a.zip.001"}},
        {"no first part", {"a.zip.001", "a.zip.002"}, "a.zip.002", {}},
        {"two digits are no volume number", {"a.zip.01", "a.zip.02"}, "a.zip.01", {}},
        {"a name of digits only", {".001", ".002"}, ".001", {}},
        {"missing first part", {"a.zip.002"}, "a.zip.001", {}},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir temp;
        for (const std::string& name : c.files)
            WriteBytes(temp.Path() / name, "data of " + name);
        EXPECT_EQ(PartNames(FindVolumeParts(temp / c.opened), temp.Path()), c.parts);
    }
}

TEST(VolumeStream, MissingAndEmptyPartsAreNamed)
{
    TTempDir temp;
    for (const char* name : {"a.zip.001", "a.zip.002", "a.zip.004", "a.zip.005"})
        WriteBytes(temp.Path() / name, "data");
    // Part 3 is absent while parts 4 and 5 exist; the message names the gap and the part that
    // follows it.
    EXPECT_EQ(MessageOf<EFOpenError>([&] { FindVolumeParts(temp / "a.zip.001"); }),
              u"Volume " + (temp / "a.zip.003") + u" is missing (the set goes on with " + (temp / "a.zip.004") + u")");

    // An empty file in the gap and a directory in its place each get their own message.
    WriteBytes(temp.Path() / "a.zip.003", "");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { FindVolumeParts(temp / "a.zip.001"); }),
              u"Volume " + (temp / "a.zip.003") + u" is empty");

    fs::remove(temp.Path() / "a.zip.003");
    fs::create_directory(temp.Path() / "a.zip.003");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { FindVolumeParts(temp / "a.zip.001"); }),
              u"Volume " + (temp / "a.zip.003") + u" is not a regular file");
}

TEST(VolumeStream, ReadsAndSeeksAcrossParts)
{
    TTempDir temp;
    WriteVolumes(temp.Path(), "s.", "abcdefghi", 3);
    // Part 2 is cut to "d" and part 3 is rewritten as "efghi", which is still 9 bytes in all.
    fs::resize_file(temp.Path() / "s.002", 1);  // "d": parts of 3, 1 and 3 bytes
    WriteBytes(temp.Path() / "s.003", "efghi");
    TVolumeStream set(FindVolumeParts(temp / "s.001"), 2);
    EXPECT_EQ(set.Size(), 9);
    EXPECT_EQ(ReadAt(set, 0, 100), "abcdefghi");
    // Three bytes from position 2 cross all three parts.
    EXPECT_EQ(ReadAt(set, 2, 3), "cde");
    EXPECT_EQ(ReadAt(set, 4, 2), "ef");
    EXPECT_EQ(set.Position(), 6);
    // A read at the end gives nothing.
    EXPECT_EQ(ReadAt(set, 9, 5), "");
    EXPECT_EQ(set.Seek(-2, soEnd), 7);
    char tail[2];
    EXPECT_EQ(set.Read(tail, 2), 2);
    EXPECT_EQ(std::string(tail, 2), "hi");
    // A negative position is refused with -1 and leaves the position where the last read ended, at
    // 9.
    EXPECT_EQ(set.Seek(-1, soBeginning), -1);
    EXPECT_EQ(set.Position(), 9);
    // The set is read-only: writing moves no bytes and resizing throws.
    EXPECT_EQ(set.Write("x", 1), 0);
    EXPECT_THROW(set.SetSize(3), EStreamError);
}

TEST(VolumeStream, PositionsPastFourGiB)
{
    // Sparse parts: 3 GiB and 2 GiB that take no room on disk.
    constexpr int64_t GiB = int64_t(1) << 30;
    TTempDir temp;
    // Each part is sized with resize_file and marked only at its edges: X at the last byte of part
    // 1, and Y and Z at the first and last bytes of part 2.
    for (const auto& [name, size, marks] :
         {std::tuple{"big.001", 3 * GiB, std::vector<std::pair<int64_t, char>>{{3 * GiB - 1, 'X'}}},
          std::tuple{"big.002", 2 * GiB, std::vector<std::pair<int64_t, char>>{{0, 'Y'}, {2 * GiB - 1, 'Z'}}}}) {
        WriteBytes(temp.Path() / name, "");
        fs::resize_file(temp.Path() / name, uintmax_t(size));
        std::fstream file(temp.Path() / name, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& [at, mark] : marks) {
            file.seekp(at);
            file.put(mark);
        }
    }
    TVolumeStream set(FindVolumeParts(temp / "big.001"), 8192);
    EXPECT_EQ(set.Size(), 5 * GiB);
    // Two bytes from 3 GiB - 1 cross into part 2, and two bytes from 5 GiB - 1 find only Z before
    // the end. Reading at 4 GiB + 1 needs a position above 32 bits and returns an unwritten zero.
    EXPECT_EQ(ReadAt(set, 3 * GiB - 1, 2), "XY");
    EXPECT_EQ(ReadAt(set, 5 * GiB - 1, 2), "Z");
    EXPECT_EQ(ReadAt(set, 4 * GiB + 1, 1), std::string(1, '\0'));
}

// Mixes stored, directory, deflated and incompressible entries, so the pieces cut through each
// kind.
TZipWriter MixedArchive()
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    TZipWriter zip;
    zip.Entries = {StoredEntry("a.txt", "alpha"), DirectoryEntry("dir/"), DeflatedEntry("dir/b.txt", text),
                   StoredEntry("c.bin", NoiseBytes(3000))};
    return zip;
}

void ExpectExtractedExactly(TExtractRig& Rig, const TZipWriter& Archive)
{
    Rig.Zip.SetRecreateDirs(true);
    Rig.Zip.SetDestDir(Rig.Temp / "dest");
    EXPECT_EQ(ExtractAll(Rig), int32_t(Archive.Entries.size()));
    for (const TZipEntryRecipe& entry : Archive.Entries) {
        if (entry.Name.back() != '/') {
            // Directories have no content; files are compared with the recipe's Content when it
            // has one, and otherwise with its Data.
            EXPECT_TRUE(Rig.Read(entry.Name) == entry.Content.value_or(entry.Data)) << entry.Name;
        }
    }
}

TEST(VolumeStream, SetIsListedAndExtractedAsOneArchive)
{
    const TZipWriter archive = MixedArchive();
    // Pieces that cut through headers, names, data and the trailer.
    for (const size_t piece : {97, 1500}) {
        SCOPED_TRACE(piece);
        TExtractRig rig;
        WriteVolumes(rig.Temp.Path(), "set.zip.", archive.Bytes(), piece);
        rig.Zip.SetZipName(rig.Temp / "set.zip.001");
        rig.Zip.ReadZip();
        ASSERT_EQ(rig.Zip.Count(), 4);
        // ZipSize counts all the pieces as one archive.
        EXPECT_EQ(rig.Zip.ZipSize(), int64_t(archive.Bytes().size()));
        ExpectExtractedExactly(rig, archive);

        // Part 3 must exist so that the error can name it as the part where the set goes on.
        ASSERT_TRUE(fs::exists(rig.Temp.Path() / "set.zip.003"));
        fs::remove(rig.Temp.Path() / "set.zip.002");
        TOttar other(nullptr);
        other.SetZipName(rig.Temp / "set.zip.001");
        EXPECT_EQ(MessageOf<EFOpenError>([&] { other.ReadZip(); }),
                  u"Volume " + (rig.Temp / "set.zip.002") + u" is missing (the set goes on with "
                      + (rig.Temp / "set.zip.003") + u")");
    }
}

// A whole archive named like a first part stays whole, also beside an
// unrelated archive that happens to carry the next number.
TEST(VolumeStream, FirstPartAloneIsAWholeArchive)
{
    const TZipWriter archive = MixedArchive();
    TZipWriter unrelated;
    unrelated.Entries = {StoredEntry("other.txt", "not a part of whole.001")};
    for (const bool neighbour : {false, true}) {
        SCOPED_TRACE(neighbour ? "beside whole.002" : "alone");
        TExtractRig rig;
        WriteBytes(rig.Temp.Path() / "whole.001", archive.Bytes());
        // whole.002 holds a complete archive of its own, yet only the four entries of whole.001
        // are read.
        if (neighbour)
            WriteBytes(rig.Temp.Path() / "whole.002", unrelated.Bytes());
        rig.Zip.SetZipName(rig.Temp / "whole.001");
        rig.Zip.ReadZip();
        EXPECT_EQ(rig.Zip.Count(), 4);
        ExpectExtractedExactly(rig, archive);
    }
}

TEST(VolumeStream, WithoutTrailerTheDirectoryIsRebuiltAcrossParts)
{
    TZipWriter archive = MixedArchive();
    archive.WriteCentral = false;
    archive.WriteTrailer = false;
    TExtractRig rig;
    WriteVolumes(rig.Temp.Path(), "cut.zip.", archive.Bytes(), 1000);
    rig.Zip.SetZipName(rig.Temp / "cut.zip.001");
    // Without a central directory or trailer, ReadZip still finds all four entries across the
    // parts and marks the archive improper.
    rig.Zip.SetIncompleteZipMode(izAssumeBad);
    rig.Zip.ReadZip();
    EXPECT_TRUE(rig.Zip.ImproperZip());
    EXPECT_EQ(rig.Zip.Count(), 4);
}

TEST(VolumeStream, PartsOfASetSplitByDiskAreNotJoined)
{
    // NAME.001, NAME.002 ... also name the disks of a split set, whose
    // trailer, on the last one, counts the disks.
    TZipWriter archive;
    archive.Entries = {StoredEntry("a.txt", std::string(300, 'a'))};
    archive.ThisDisk = 2;
    archive.StartCentralDisk = 2;
    TTempDir temp;
    WriteVolumes(temp.Path(), "disks.", archive.Bytes(), 150);
    ASSERT_TRUE(fs::exists(temp.Path() / "disks.003"));
    // Only the first piece's 150 bytes are opened: the trailer's disk numbers mark the pieces as
    // disks of a split set, not pieces of one file.
    EXPECT_EQ(OpenArchiveStream(temp / "disks.001", false, 8192)->Size(), 150);
}

} // namespace
} // namespace tamarack

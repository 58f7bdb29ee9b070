// Writes the damaged and unusual archives of the console program's table of
// directory cases (tests/cli/damaged_cases.sh) into OUTPUT_DIR, each made
// by the test writer with one fault or quirk.
//
// usage: write_damaged_archives OUTPUT_DIR

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/ZipWriter.h"

namespace fs = std::filesystem;
using namespace tamarack;

namespace {

// The sound base archive: two stored entries around a deflated one. Each damaged case changes one
// thing in a fresh copy of it.
TZipWriter ThreeFiles()
{
    TZipWriter zip;
    zip.Entries = {StoredEntry("a.txt", "alpha\n"), DeflatedEntry("b.txt", std::string(500, 'b') + "\n"),
                   StoredEntry("c.txt", "charlie\n")};
    return zip;
}

// ThreeFiles with Change applied.
std::string Changed(const std::function<void(TZipWriter&)>& Change)
{
    // A fresh copy each time, so no case's change leaks into another.
    TZipWriter zip = ThreeFiles();
    Change(zip);
    return zip.Bytes();
}

// b.txt encrypted with AES of key strength Strength: only the extra field
// matters, the entry is refused before its data is read.
void AesStrength(TZipWriter& Zip, uint8_t Strength)
{
    // Entry 1 is the deflated b.txt.
    TZipEntryRecipe& e = Zip.Entries[1];
    // Sets general purpose bit 0, which marks the entry as encrypted.
    e.Flags |= 0x0001;
    // The extra field takes the real method before it is replaced by 99 on the next line, so the
    // order of these two lines matters.
    e.Extra = AesExtra(Strength, e.Method);
    e.Method = 99;
}

struct TArchiveFile {
    const char* Name;
    std::string Bytes;
};

// Builds every output file in memory. main writes them in this order and stops at the first one it
// cannot write.
std::vector<TArchiveFile> Archives()
{
    TZipWriter inner;
    inner.Entries = {StoredEntry("inner.txt", "from the comment\n")};
    inner.Zip64Trailer = true;
    TZipWriter folders;
    folders.Entries = {DirectoryEntry("dosdir"), StoredEntry("dosdir/a.txt", "in a folder\n"),
                       DirectoryEntry("unixdir"), StoredEntry("unixdir/b.txt", "in another\n")};
    // Puts the Unix directory mode 040755 in the upper 16 bits of the external attributes of entry
    // 2, "unixdir".
    folders.Entries[2].ExternalAttributes = 040755u << 16;
    // An upper byte of 3 marks the entry as made on Unix, so its attributes are read as a Unix
    // mode.
    folders.Entries[2].VersionMadeBy = 0x031E;
    TZipWriter other;
    other.Entries = {StoredEntry("other.txt", "an unrelated archive\n")};

    return {
        {"count-below-directory.zip", Changed([](TZipWriter& z) { z.EntryCount = z.EntriesThisDisk = 2; })},
        {"count-above-directory.zip", Changed([](TZipWriter& z) { z.EntryCount = z.EntriesThisDisk = 9; })},
        {"local-signature.zip", Changed([](TZipWriter& z) { z.Entries[1].LocalSignature = 0x04034b51; })},
        {"stub-in-front.zip", Changed([](TZipWriter& z) {
             // 200 bytes of stub come before the archive, and because the offsets stay unadjusted
             // every recorded offset is 200 short.
             z.Prefix = std::string(200, '#');
             z.AdjustOffsetsForPrefix = false;
         })},
        {"stub-in-front-zip64.zip", Changed([](TZipWriter& z) {
             z.Prefix = std::string(200, '#');
             z.AdjustOffsetsForPrefix = false;
             z.Zip64Trailer = true;
         })},
        {"zip64-archive-in-comment.zip", Changed([&](TZipWriter& z) { z.Comment = inner.Bytes(); })},
        {"folders-by-attributes.zip", folders.Bytes()},
        {"offset-past-end.zip", Changed([](TZipWriter& z) { z.Entries[1].RelativeOffset = 0x7FFFFF00; })},
        {"size-past-end.zip", Changed([](TZipWriter& z) { z.Entries[1].CompressedSize = 0x7FFFFF00; })},
        {"zip64-size-all-ones.zip", Changed([](TZipWriter& z) {
             // The all-ones 32-bit size sends readers to the ZIP64 extra field, which itself holds
             // all ones in 64 bits.
             z.Entries[1].UncompressedSize = 0xFFFFFFFF;
             z.Entries[1].Extra = Zip64Extra({~uint64_t(0)});
         })},
        {"aes-strength-0.zip", Changed([](TZipWriter& z) { AesStrength(z, 0); })},
        {"aes-strength-9.zip", Changed([](TZipWriter& z) { AesStrength(z, 9); })},
        {"empty-file.zip", ""},
        {"zip64-record-impossible.zip", Changed([](TZipWriter& z) {
             z.Zip64Trailer = true;
             // A ZIP64 record counting 2^62 entries.
             z.Zip64EntryCount = uint64_t(1) << 62;
         })},
        {"shared-data.zip", Changed([](TZipWriter& z) { z.Entries[0].CompressedSize = 60; })},
        {"central-header-missing.zip", Changed([](TZipWriter& z) {
             // Breaks the central signature of entry 1 and names disk 1 as the current and
             // starting disk.
             z.Entries[1].CentralSignature = 0x02014b51;
             z.ThisDisk = z.StartCentralDisk = 1;
         })},
        // A whole archive whose name looks like the first of raw volumes.
        {"backup.001", ThreeFiles().Bytes()},
        {"backup.002", other.Bytes()},
    };
}

} // namespace

// Returns 2 on a usage error, 1 when a file cannot be written, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: write_damaged_archives OUTPUT_DIR\n";
        return 2;
    }
    for (const TArchiveFile& archive : Archives()) {
        // Binary mode and truncation make each file hold exactly these bytes, and the empty case
        // leaves an empty file.
        std::ofstream out(fs::path(argv[1]) / archive.Name, std::ios::binary | std::ios::trunc);
        out.write(archive.Bytes.data(), std::streamsize(archive.Bytes.size()));
        // Catches a failed open as well as a failed write.
        if (!out) {
            std::cerr << "cannot write " << archive.Name << '\n';
            return 1;
        }
    }
    return 0;
}

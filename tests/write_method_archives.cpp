// Writes xz.zip and zstd.zip into OUTPUT_DIR, each holding every file below
// CONTENT_DIR compressed with that method: archives no common tool makes,
// for the console program's fixture checks. With --bombs, writes
// bomb-METHOD.zip for each method that can make a zip bomb instead: one
// entry, bomb.bin, of almost 4 GiB of zeros (LZMA, whose data cannot
// repeat, 256 MiB), for the checks that cancel a run inside one.
//
// usage: write_method_archives CONTENT_DIR OUTPUT_DIR
//        write_method_archives --bombs OUTPUT_DIR

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "tests/Bombs.h"
#include "tests/LibraryCompress.h"

namespace fs = std::filesystem;
using namespace tamarack;

namespace {

void WriteBombs(const fs::path& Output)
{
    constexpr uint64_t AlmostFourGiB = 0xFFF00000;
    const std::tuple<const char*, uint16_t, uint64_t> bombs[] = {
        {"deflate", MethodDeflated, AlmostFourGiB},  {"deflate64", MethodDeflate64, AlmostFourGiB},
        {"bzip2", MethodBzip2, AlmostFourGiB},       {"lzma", MethodLzma, 256 << 20},
        {"zstd", MethodZstandard, AlmostFourGiB},    {"xz", MethodXz, AlmostFourGiB},
        {"ppmd", MethodPpmd, AlmostFourGiB},
    };
    for (const auto& [name, method, size] : bombs) {
        TZipWriter zip;
        zip.Entries.push_back(ZeroBombEntry("bomb.bin", method, size));
        zip.WriteToFile(Output / (std::string("bomb-") + name + ".zip"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--bombs") {
        WriteBombs(argv[2]);
        return 0;
    }
    if (argc != 3) {
        std::cerr << "usage: write_method_archives CONTENT_DIR OUTPUT_DIR\n"
                     "       write_method_archives --bombs OUTPUT_DIR\n";
        return 2;
    }
    const fs::path content = argv[1];
    std::vector<fs::path> files;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(content))
        if (item.is_regular_file())
            files.push_back(fs::relative(item.path(), content));
    std::sort(files.begin(), files.end());

    const std::pair<const char*, uint16_t> archives[] = {{"xz.zip", MethodXz}, {"zstd.zip", MethodZstandard}};
    for (const auto& [name, method] : archives) {
        TZipWriter zip;
        for (const fs::path& file : files) {
            std::ifstream in(content / file, std::ios::binary);
            zip.Entries.push_back(
                LibraryEntry(file.generic_string(), std::string(std::istreambuf_iterator<char>(in), {}), method));
        }
        zip.WriteToFile(fs::path(argv[2]) / name);
    }
    return 0;
}

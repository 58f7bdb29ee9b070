// Writes xz.zip and zstd.zip into OUTPUT_DIR, each holding every file below
// CONTENT_DIR compressed with that method: archives no common tool makes,
// for the console program's fixture checks.
//
// usage: write_method_archives CONTENT_DIR OUTPUT_DIR

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tests/LibraryCompress.h"

namespace fs = std::filesystem;
using namespace tamarack;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: write_method_archives CONTENT_DIR OUTPUT_DIR\n";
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

// Writes an archive of LZMA entries whose dictionaries take memory: COUNT
// entries of SIZE MiB of zeros each naming a dictionary of SIZE MiB
// ("big1.bin" ...), one of 1 MiB naming a dictionary of 1 GiB
// ("named-1gib.bin") and a short text ("small.txt"). For the checks of
// the memory budget and for measuring it by hand.
//
// usage: write_memory_archives OUTPUT.zip COUNT SIZE_MIB

#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/LibraryCompress.h"

using namespace tamarack;

namespace {

TZipEntryRecipe LzmaEntry(std::string Name, std::string Content, uint32_t NamedDictionary)
{
    TZipEntryRecipe e = LibraryEntry(std::move(Name), "", MethodLzma);
    e.Data = LzmaZipCompressNaming(Content, NamedDictionary);
    e.Content = std::move(Content);
    return e;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: write_memory_archives OUTPUT.zip COUNT SIZE_MIB\n";
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const uint32_t sizeMiB = uint32_t(std::atoi(argv[3]));
    if (count < 0 || sizeMiB < 1 || sizeMiB > 3000) {
        std::cerr << "write_memory_archives: COUNT from 0, SIZE_MIB from 1 to 3000\n";
        return 2;
    }
    TZipWriter zip;
    for (int i = 1; i <= count; ++i)
        zip.Entries.push_back(LzmaEntry("big" + std::to_string(i) + ".bin", std::string(size_t(sizeMiB) << 20, '\0'),
                                        sizeMiB << 20));
    std::string text;
    while (text.size() < (1u << 20))
        text += "line " + std::to_string(text.size()) + " of a text that names a far too large dictionary\n";
    text.resize(1u << 20);
    zip.Entries.push_back(LzmaEntry("named-1gib.bin", text, 1u << 30));
    zip.Entries.push_back(LibraryEntry("small.txt", "a short text\n", MethodLzma));
    zip.WriteToFile(argv[1]);
    return 0;
}

#pragma once
// Test-only: cuts a single archive into the parts of a set of disks, as a
// writer of split or spanned sets lays them out. The first part begins with
// the split marker 50 4B 07 08; every central header names the disk its
// local header starts on and the offset there; the end record names the
// last disk, the directory's disk and offset, and the entries on the last
// disk. Archives without Zip64 records and without a comment only.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamarack {

namespace split_detail {

inline uint32_t GetLE(const std::string& s, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

inline void PutLE(std::string& s, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i, v >>= 8)
        s[at + size_t(i)] = char(v & 0xFF);
}

} // namespace split_detail

// Cuts Archive at the ascending positions Cuts (counted in the archive with
// the 4-byte marker in front); the end record must lie after the last cut.
inline std::vector<std::string> SplitIntoDisks(const std::string& Archive, const std::vector<size_t>& Cuts)
{
    using namespace split_detail;
    std::string set = "PK\x07\x08" + Archive;
    const size_t endRecord = set.size() - 22;
    if (GetLE(set, endRecord, 4) != 0x06054b50 || Cuts.empty() || Cuts.back() > endRecord)
        throw std::invalid_argument("an archive without comment, cut before its end record");
    // Disk and offset of a position of the set.
    auto place = [&Cuts](size_t at) {
        uint32_t disk = 0;
        size_t start = 0;
        for (size_t cut : Cuts)
            if (cut <= at) {
                ++disk;
                start = cut;
            }
        return std::pair<uint32_t, uint32_t>(disk, uint32_t(at - start));
    };
    const uint32_t lastDisk = uint32_t(Cuts.size());
    const size_t centralStart = GetLE(set, endRecord + 16, 4) + 4;
    uint32_t onLastDisk = 0;
    for (size_t h = centralStart; h < endRecord;) {
        const auto [disk, offset] = place(GetLE(set, h + 42, 4) + 4);
        PutLE(set, h + 34, disk, 2);
        PutLE(set, h + 42, offset, 4);
        if (place(h).first == lastDisk)
            ++onLastDisk;
        h += 46 + GetLE(set, h + 28, 2) + GetLE(set, h + 30, 2) + GetLE(set, h + 32, 2);
    }
    const auto [centralDisk, centralOffset] = place(centralStart);
    PutLE(set, endRecord + 4, lastDisk, 2);
    PutLE(set, endRecord + 6, centralDisk, 2);
    PutLE(set, endRecord + 8, onLastDisk, 2);
    PutLE(set, endRecord + 16, centralOffset, 4);

    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t cut : Cuts) {
        parts.push_back(set.substr(start, cut - start));
        start = cut;
    }
    parts.push_back(set.substr(start));
    return parts;
}

} // namespace tamarack

#pragma once
// A component over an archive written into a temporary folder, with a
// recorder that turns every event into one line, in the order raised.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/Ottar.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

namespace tamarack {

inline const char* SkipReasonName(TSkipReason Reason)
{
    switch (Reason) {
    case srBadPassword: return "srBadPassword";
    case srNoOverwrite: return "srNoOverwrite";
    case srCreateError: return "srCreateError";
    default: return "other";
    }
}

using Lines = std::vector<std::string>;

inline mode_t ModeOf(const std::filesystem::path& Path)
{
    struct stat info{};
    stat(Path.c_str(), &info);
    return info.st_mode & 07777;
}

struct TExtractRig {
    TTempDir Temp;
    TZipWriter Archive;
    TOttar Zip{nullptr};
    std::vector<std::string> Events;

    // Writes Archive and points the component at it, extracting into "dest".
    void Open()
    {
        Archive.WriteToFile(Temp.Path() / "test.zip");
        Zip.SetZipName(Temp / "test.zip");
        Zip.SetDestDir(Temp / "dest");
    }

    std::filesystem::path Dest() const { return Temp.Path() / "dest"; }

    // A path of the engine as the recorder shows it: relative to the
    // destination when below it.
    std::string Shown(const String& Path) const
    {
        const std::string path = Utf16ToUtf8(Path);
        const std::string dest = Dest().string() + "/";
        return path.compare(0, dest.size(), dest) == 0 ? path.substr(dest.size()) : path;
    }

    void RecordEvents()
    {
        auto add = [this](std::string Line) { Events.push_back(std::move(Line)); };
        Zip.OnStartUnZipInfo = [add](TObject*, int32_t NumFiles, int64_t TotalBytes, bool&) {
            add("info " + std::to_string(NumFiles) + " " + std::to_string(TotalBytes));
        };
        Zip.OnStartUnZip = [this, add](TObject*, int32_t Index, String& FName, bool&) {
            add("start " + std::to_string(Index) + " " + Shown(FName));
        };
        Zip.OnEndUnZip = [this, add](TObject*, int32_t Index, const String& FName) {
            add("end " + std::to_string(Index) + " " + Shown(FName));
        };
        Zip.OnSkippingFile = [this, add](TObject*, TSkipReason Reason, const String& FName,
                                         int32_t Index, bool&) {
            add(std::string("skip ") + SkipReasonName(Reason) + " " + std::to_string(Index) + " " +
                Shown(FName));
        };
        Zip.OnBadCRC = [this, add](TObject*, uint32_t CalcCRC, uint32_t StoredCRC, int32_t Index) {
            std::ostringstream line;
            line << "badcrc " << Index << std::hex << " " << CalcCRC << " " << StoredCRC << ": "
                 << Utf16ToUtf8(Zip.LastEntryFailure().Detail);
            add(line.str());
        };
        Zip.OnFilePercentDone = [add](TObject*, int32_t Percent) { add("file " + std::to_string(Percent)); };
        Zip.OnTotalPercentDone = [add](TObject*, int32_t Percent) { add("total " + std::to_string(Percent)); };
        Zip.OnUnZipComplete = [add](TObject*, int32_t FileCount) {
            add("complete " + std::to_string(FileCount));
        };
    }

    bool Exists(const std::string& Name) const { return std::filesystem::exists(Dest() / Name); }

    std::string Read(const std::string& Name) const
    {
        std::ifstream file(Dest() / Name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    void WriteFile(const std::string& Name, const std::string& Content) const
    {
        std::filesystem::create_directories((Dest() / Name).parent_path());
        std::ofstream(Dest() / Name, std::ios::binary) << Content;
    }

    // Every path below the temporary folder that is not inside the
    // destination, except the archive itself.
    std::vector<std::string> OutsideDest() const
    {
        std::vector<std::string> outside;
        for (const auto& item : std::filesystem::recursive_directory_iterator(Temp.Path())) {
            const std::string rel = std::filesystem::relative(item.path(), Temp.Path()).string();
            if (rel != "test.zip" && rel != "dest" && rel.rfind("dest/", 0) != 0)
                outside.push_back(rel);
        }
        return outside;
    }
};

// Runs the whole archive through UnZip.
inline int32_t ExtractAll(TExtractRig& Rig)
{
    Rig.Zip.FilesList().Add(u"*");
    return Rig.Zip.UnZip();
}

// What came of extracting a damaged entry followed by a good one.
struct TDamagedEntryRun {
    int32_t Extracted = 0;
    std::vector<std::string> Failures;  // the cause of each entry that failed
    std::vector<std::string> Left;      // every name in the destination
    std::string After;                  // what "after.txt" holds
};

// Extracts Damaged and, after it, a stored "after.txt" holding "still here".
inline TDamagedEntryRun ExtractDamagedThenGood(const TZipEntryRecipe& Damaged)
{
    TExtractRig rig;
    rig.Archive.Entries = {Damaged, StoredEntry("after.txt", "still here")};
    rig.Open();
    TDamagedEntryRun run;
    rig.Zip.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int32_t) {
        run.Failures.push_back(Utf16ToUtf8(rig.Zip.LastEntryFailure().Detail));
    };
    run.Extracted = ExtractAll(rig);
    for (const auto& item : std::filesystem::recursive_directory_iterator(rig.Dest()))
        run.Left.push_back(item.path().filename().string());
    if (rig.Exists("after.txt"))
        run.After = rig.Read("after.txt");
    return run;
}

} // namespace tamarack

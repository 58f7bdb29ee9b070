#pragma once
// The x command's options, and the component set up to follow them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "engine/Ottar.h"

namespace tamarack {

// Workers that extract at once unless --jobs says otherwise: the cores,
// up to this many (more only contend for the disk).
inline constexpr int DefaultJobsCap = 4;
inline constexpr int MaxJobs = 64;

struct TExtractSettings {
    std::string Archive;
    std::vector<std::string> Masks;  // empty: every entry
    String Dest;
    bool RecreateDirs = true;
    TUZOverwriteMode OverwriteMode = Prompt;
    bool Quiet = false;
    bool Repair = false;
    std::optional<RawBytes> Password;  // -P: no questions asked
    int Jobs = 1;
    // One budget for all workers; null: the default one.
    std::shared_ptr<TMemoryBudget> Memory;
};

// Raises EUsageError for a wrong command line.
TExtractSettings ReadSettings(TCommandArgs Args);

// Destination, masks, overwrite rule, password and buffers of the run.
void ApplySettings(TOttar& Zip, const TExtractSettings& Settings);
// The masks alone, as FilesList: every run empties it.
void ApplyMasks(TOttar& Zip, const TExtractSettings& Settings);

} // namespace tamarack

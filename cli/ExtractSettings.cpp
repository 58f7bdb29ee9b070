/*
 * Turns the x command's arguments into TExtractSettings, rejecting conflicting or malformed
 * options with EUsageError, and later copies those settings onto a TOttar. ReadSettings runs first
 * and fills every field. ApplySettings then sets buffers, memory budget, password, destination,
 * folder rule and overwrite rule, and finally replaces the mask list through ApplyMasks.
 */
#include "cli/ExtractSettings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <thread>

#include "cli/Arguments.h"
#include "cli/MemoryOption.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// The flag tells whether an option takes a value: -d, -P, -J and --jobs do, the rest are switches.
constexpr std::array<TOptionRule, 12> ExtractOptions{{{"-d", true},
                                                      {"-P", true},
                                                      {"-J", true},
                                                      {"--jobs", true},
                                                      {"-j", false},
                                                      {"-o", false},
                                                      {"-n", false},
                                                      {"--newer", false},
                                                      {"--older", false},
                                                      {"-q", false},
                                                      {"--repair", false},
                                                      MemoryOption}};

int ReadJobs(const TParsedArguments& Parsed)
{
    if (Parsed.Has("-J") && Parsed.Has("--jobs"))
        throw EUsageError("give -J or --jobs, not both");
    if (!Parsed.Has("-J") && !Parsed.Has("--jobs"))
        return std::clamp(int(std::thread::hardware_concurrency()), 1, DefaultJobsCap);
    const std::string given = Parsed.Has("-J") ? Parsed.Value("-J") : Parsed.Value("--jobs");
    int jobs = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), jobs);
    // from_chars must consume the whole text: "4x" stops at 'x' and is rejected, "+4" fails to
    // parse, and "0" and "65" fall outside 1 to MaxJobs.
    if (error != std::errc() || end != given.data() + given.size() || jobs < 1 || jobs > MaxJobs)
        throw EUsageError("--jobs needs a number from 1 to " + std::to_string(MaxJobs) + ", not '" + given + "'");
    return jobs;
}

} // namespace

TExtractSettings ReadSettings(TCommandArgs Args)
{
    const TParsedArguments parsed = ParseArguments(Args, ExtractOptions);
    if (parsed.Positional.empty())
        throw EUsageError("x needs an archive");
    TExtractSettings settings;
    settings.Archive = parsed.Positional[0];
    settings.Masks.assign(parsed.Positional.begin() + 1, parsed.Positional.end());
    // Only an explicitly empty -d is refused; without -d the value defaults to ".", which absolute
    // turns into the current folder.
    if (parsed.Has("-d") && parsed.Value("-d").empty())
        throw EUsageError("-d needs a folder, not an empty name");
    // Absolute, because the component creates missing folders from the root down.
    settings.Dest = Utf8ToUtf16(std::filesystem::absolute(parsed.Value("-d", ".")).string());
    settings.RecreateDirs = !parsed.Has("-j");
    settings.Quiet = parsed.Has("-q");
    settings.Repair = parsed.Has("--repair");
    if (parsed.Has("-P"))
        settings.Password = parsed.Value("-P");
    settings.Jobs = ReadJobs(parsed);
    settings.Memory = ReadMemoryOption(parsed);

    constexpr std::array<std::pair<std::string_view, TUZOverwriteMode>, 4> rules{
        {{"-o", Always}, {"-n", Never}, {"--newer", ifNewer}, {"--older", ifOlder}}};
    // Every rule given is counted, so two of them raise the error instead of the last one silently
    // winning; with none, OverwriteMode stays Prompt.
    int rulesGiven = 0;
    for (const auto& [option, mode] : rules) {
        if (parsed.Has(option)) {
            settings.OverwriteMode = mode;
            ++rulesGiven;
        }
    }
    if (rulesGiven > 1)
        throw EUsageError("choose one of -o, -n, --newer and --older");
    return settings;
}

void ApplySettings(TOttar& Zip, const TExtractSettings& Settings)
{
    Zip.SetBufferedStreamSize(ProgramStreamBufferSize);
    Zip.SetMemoryBudget(Settings.Memory);
    if (Settings.Password)
        Zip.SetPassword(*Settings.Password);
    Zip.SetDestDir(Settings.Dest);
    Zip.SetRecreateDirs(Settings.RecreateDirs);
    Zip.SetOverwriteMode(Settings.OverwriteMode);
    ApplyMasks(Zip, Settings);
}

void ApplyMasks(TOttar& Zip, const TExtractSettings& Settings)
{
    // Cleared first, so masks from an earlier call do not pile up; no masks means the single mask
    // "*", which selects every entry.
    Zip.FilesList().Clear();
    if (Settings.Masks.empty())
        Zip.FilesList().Add(u"*");
    for (const std::string& mask : Settings.Masks)
        Zip.FilesList().Add(Utf8ToUtf16(mask));
}

} // namespace tamarack

// The x command: a serial run through one component, or batches of entries
// on several workers followed by the symbolic links.
#include "cli/ExtractCommand.h"

#include "cli/ArchiveReader.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExtractSession.h"
#include "cli/ExtractSettings.h"
#include "cli/ParallelExtract.h"

namespace tamarack {

namespace {

// Several workers only where they can run as a serial run would: room
// for more than one, one archive file, a directory read as stored, and no
// password to ask for (a typed password serves the entries after it), and
// no link that meets another entry's name.
// They pay on every kind of archive measured in bench/: large entries,
// small ones, stored ones.
bool WorthParallel(const TOttar& Zip, const TExtractSettings& Settings, const TWorkPlan& Plan, bool Rebuilt,
                   size_t Workers)
{
    return Workers > 1 && Zip.NumDisks() == 1 && !Rebuilt && !Plan.LinkMeetsEntry
           && (!Plan.AnyEncrypted || Settings.Password.has_value());
}

} // namespace

TExitCode RunExtract(TCommandArgs Args, TTerminalUi& Ui)
{
    const TExtractSettings settings = ReadSettings(Args);
    TOttar zip(nullptr);
    TCancelOnInterrupt cancel(Ui, zip);
    TDirectOutput output;
    TExtractSession session(zip, Ui, output, settings.Quiet, !settings.Password.has_value());
    try {
        const bool rebuilt = ReadArchiveDirectory(zip, settings.Archive, settings.Repair);
        session.Verdict().RebuiltDirectory = rebuilt;
        session.Verdict().Warned = ReportDirectoryFindings(zip, settings.Archive, false);
        ApplySettings(zip, settings);
        // One worker runs in directory order: no plan to make.
        const TWorkPlan plan = settings.Jobs > 1 ? PlanWork(zip) : TWorkPlan{};
        const size_t workers = WorkersFor(settings.Jobs, plan.Batches.size());
        if (!WorthParallel(zip, settings, plan, rebuilt, workers)) {
            zip.UnZip();
            return session.Outcome(!settings.Masks.empty(), settings.Archive);
        }
        const TParallelOutcome parallel = ExtractInParallel(settings, Ui, plan.Batches, zip, workers);
        if (parallel.Ended)
            return *parallel.Ended;
        // The links last, as one run makes them: a link made earlier would
        // stand in the way of later entries below it.
        TExtractSession links(zip, Ui, output, settings.Quiet, false);
        links.Verdict() = parallel.Verdict;
        links.Verdict().Merge(session.Verdict());
        for (int32_t link : plan.Links)
            zip.SetEntrySelected(link, true);
        try {
            if (!plan.Links.empty())
                zip.UnZipSelected();
        } catch (const std::exception& e) {
            return links.Abort(settings.Archive, e);
        }
        return links.Outcome(false, settings.Archive);
    } catch (const std::exception& e) {
        return session.Abort(settings.Archive, e);
    }
}

} // namespace tamarack

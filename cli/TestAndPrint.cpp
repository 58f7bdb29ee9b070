// The t and p commands: entries decoded and checked without writing any
// file, either only to be checked or to go to stdout.
#include <array>
#include <cerrno>
#include <functional>
#include <iostream>
#include <string>

#include "cli/Arguments.h"
#include "cli/ArchiveReader.h"
#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExtractSession.h"
#include "cli/MemoryOption.h"
#include "cli/StandardOutput.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr std::array<TOptionRule, 3> ReadOptions{{{"-P", true}, {"--repair"}, MemoryOption}};

// Stdout as the component's stream: bytes go out in the order written. A
// pipe cannot go back, so every entry follows the one before it.
class TStdoutStream : public TStream {
public:
    int32_t Read(void*, int32_t) override { return 0; }
    // Raises EUserCanceled when a stop signal cut the write short.
    int32_t Write(const void* Buffer, int32_t Count) override
    {
        if (!WriteToStdout(Buffer, size_t(Count))) {
            if (errno == EINTR)
                throw EUserCanceled(UserAbortedMsg);
            return 0;
        }
        FWritten += Count;
        return Count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return FWritten; }
    void SetSize(int64_t) override {}
    const char* ClassName() const override { return "TStdoutStream"; }

private:
    int64_t FWritten = 0;
};

// Opens the archive named first in Args, sets the password and runs Action
// on it under a quiet session (problems only, on stderr); answers the
// session's exit code, ecNoMatch when Action says that masks given matched
// no entry. Raises EUsageError when MasksAllowed is false and more than the
// archive is given, or when the archive is missing.
TExitCode RunOnArchive(TCommandArgs Args, TTerminalUi& Ui, const char* Command, bool MasksAllowed,
                       const std::function<bool(TOttar&, TExtractSession&, const TParsedArguments&)>& Action)
{
    const TParsedArguments parsed = ParseArguments(Args, ReadOptions);
    if (parsed.Positional.empty())
        throw EUsageError(std::string(Command) + " needs an archive");
    if (!MasksAllowed && parsed.Positional.size() > 1)
        throw EUsageError(std::string(Command) + " takes one archive");
    const std::string& archive = parsed.Positional[0];
    TOttar zip(nullptr);
    zip.SetMemoryBudget(ReadMemoryOption(parsed));
    TCancelOnInterrupt cancel(Ui, zip);
    TDirectOutput output;
    TExtractSession session(zip, Ui, output, true, !parsed.Has("-P"));
    try {
        session.Verdict().RebuiltDirectory = ReadArchiveDirectory(zip, archive, parsed.Has("--repair"));
        session.Verdict().Warned = ReportDirectoryFindings(zip, archive, false);
        if (parsed.Has("-P"))
            zip.SetPassword(parsed.Value("-P"));
        if (!Action(zip, session, parsed))
            return session.NoMatch(archive);
    } catch (const std::exception& e) {
        return session.Abort(archive, e);
    }
    return session.Outcome(false, archive);
}

} // namespace

TExitCode RunTest(TCommandArgs Args, TTerminalUi& Ui)
{
    return RunOnArchive(Args, Ui, "t", false, [](TOttar& Zip, TExtractSession& Session, const TParsedArguments&) {
        // An archive without entries has nothing wrong with it.
        if (Zip.CheckArchive() || Zip.Count() == 0)
            std::cout << "No errors detected\n";
        else
            std::cout << Session.EntriesReported() << " of " << Zip.Count() << " entries failed\n";
        return true;
    });
}

TExitCode RunPrint(TCommandArgs Args, TTerminalUi& Ui)
{
    return RunOnArchive(Args, Ui, "p", true, [](TOttar& Zip, TExtractSession&, const TParsedArguments& Parsed) {
        // Every entry a mask names, once, in the archive's order.
        for (auto mask = Parsed.Positional.begin() + 1; mask != Parsed.Positional.end(); ++mask)
            Zip.FilesList().Add(Utf8ToUtf16(*mask));
        int32_t first = -1;
        for (int32_t i = 0; i < Zip.Count(); ++i) {
            if (Zip.FilesList().Count() > 0 && !Zip.FilesListNames(i))
                continue;
            Zip.SetEntrySelected(i, true);
            if (first < 0)
                first = i;
        }
        Zip.FilesList().Clear();
        // Without masks an archive without entries prints nothing.
        if (first < 0)
            return Parsed.Positional.size() == 1;
        TStdoutStream out;
        Zip.UnZipToStreamByIndex(&out, first);
        return true;
    });
}

} // namespace tamarack

// tamarack-cli: lists, tests and extracts ZIP archives from the command line.

#include <algorithm>
#include <array>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/ExtractCommand.h"
#include "cli/ExitCodes.h"
#include "cli/StandardOutput.h"
#include "cli/TerminalUi.h"
#include "engine/Messages.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace tamarack {
namespace {

// The order here sets the order of help and synopsis and of the lookup in Run; each entry holds
// name, synopsis, description and the function that runs the command.
constexpr std::array Commands{
    TCommand{"l", "ARCHIVE [--repair]",
             "list the entries; --repair rebuilds a damaged directory from the local headers",
             RunList},
    TCommand{"x", "ARCHIVE [MASK...] [-d DEST] [-j] [-o|-n|--newer|--older] [-P PASSWORD] [-q] [--repair] [-J N]\n"
             "     [--memory MIB]",
             "extract the entries the masks name (all without masks) into DEST (default: here),\n"
             "     recreating stored folders unless -j; existing files are asked about, kept (-n),\n"
             "     overwritten (-o), or replaced when the entry is newer (--newer) or older (--older);\n"
             "     -P gives the password of encrypted entries (other users can see it in the\n"
             "     process list); without it the terminal asks, hiding what is typed;\n"
             "     -q prints only problems; --repair as for l; -J N (--jobs N) extracts on N workers\n"
             "     (default: one per core, at most 4; -J 1 for one); --memory MIB is what the workers'\n"
             "     dictionaries and windows may take at once (default: a quarter of the memory);\n"
             "     an entry waits until its part is free, and one that needs more fails",
             RunExtract},
    TCommand{"t", "ARCHIVE [-P PASSWORD] [--repair] [--memory MIB]",
             "test: decode and check every entry, writing nothing; one line per failed entry on\n"
             "     stderr, then \"No errors detected\" or the count of failed entries",
             RunTest},
    TCommand{"p", "ARCHIVE [MASK...] [-P PASSWORD] [--repair] [--memory MIB]",
             "print the entries the masks name (all without masks) to stdout, one after another\n"
             "     in the archive's order; nothing else goes to stdout",
             RunPrint},
};

// Printed at the end of --help as fixed text; the commands' return values are TExitCode constants.
constexpr std::string_view ExitCodeHelp =
    "Exit codes:\n"
    "   0  success\n"
    "   1  warnings: entries skipped, directory rebuilt or its count wrong\n"
    "   2  an entry failed its check or is damaged\n"
    "   3  the archive's directory is damaged\n"
    "   9  archive missing, empty, not a ZIP, or without its trailer\n"
    "  10  usage error\n"
    "  11  no entry matched the masks\n"
    "  12  entries overlap: possible zip bomb\n"
    "  50  writing failed\n"
    "  51  premature end of the archive\n"
    "  80  interrupted\n"
    "  81  unsupported compression method\n"
    "  82  wrong password\n";

// Shared by --help on stdout and by usage errors on stderr.
void PrintSynopsis(std::ostream& Out)
{
    Out << "Usage:\n";
    for (const TCommand& command : Commands)
        Out << "  tamarack-cli " << command.Name << ' ' << command.Synopsis << '\n';
    Out << "  tamarack-cli --help | --version\n";
}

void PrintHelp()
{
    std::cout << "tamarack-cli " TAMARACK_VERSION " - lists, tests and extracts ZIP archives\n\n";
    PrintSynopsis(std::cout);
    std::cout << "\nCommands:\n";
    for (const TCommand& command : Commands)
        std::cout << "  " << command.Name << "  " << command.Description << '\n';
    std::cout << "\nListings go to stdout, diagnostics to stderr.\n\n" << ExitCodeHelp;
}

// Command is the one whose arguments were wrong; without it the whole synopsis.
TExitCode UsageFailure(const std::string& Message, const TCommand* Command = nullptr)
{
    // Every usage error ends with ecUsage, whichever synopsis is shown.
    std::cerr << "tamarack-cli: " << Message << '\n';
    if (Command != nullptr)
        std::cerr << "Usage: tamarack-cli " << Command->Name << ' ' << Command->Synopsis << '\n';
    else
        PrintSynopsis(std::cerr);
    std::cerr << "Try 'tamarack-cli --help' for more.\n";
    return ecUsage;
}

TExitCode Run(const std::vector<std::string>& Args, TTerminalUi& Ui)
{
    if (Args.empty())
        return UsageFailure("no command given");
    const std::string& first = Args[0];
    // Help and version are recognised only as the first argument; after a command name they go to
    // that command's own parser.
    if (first == "--help" || first == "-h")
        return PrintHelp(), ecOk;
    if (first == "--version" || first == "-V") {
        std::cout << "tamarack-cli " TAMARACK_VERSION "\n";
        return ecOk;
    }
    for (const TCommand& command : Commands) {
        if (command.Name != first)
            continue;
        try {
            // subspan(1) drops the command name, so each command sees only its own arguments; only
            // EUsageError is caught here, so other exceptions reach main.
            return command.Run(TCommandArgs(Args).subspan(1), Ui);
        } catch (const EUsageError& e) {
            // A command's usage error shows that command's synopsis only.
            return UsageFailure(e.what(), &command);
        }
    }
    // Reached only when no command name matched the first argument.
    return UsageFailure("unknown command '" + first + "'");
}

} // namespace
} // namespace tamarack

int main(int argc, char** argv)
{
    using namespace tamarack;
    // Lets the C++ streams buffer on their own, without keeping step with C stdio.
    std::ios::sync_with_stdio(false);
    TTerminalUi ui;
    // The terminal UI is set before any command runs and cleared before ui goes out of scope.
    SetUserInterface(&ui);
    InstallInterruptHandler();
    // Past a file-size limit a write should fail and be reported like a full
    // disk, not end the program before it can clean up.
    std::signal(SIGXFSZ, SIG_IGN);

    TStdoutBuffer stdoutBuffer;
    // Standard output is routed through stdoutBuffer, which keeps a failure code; the old buffer
    // is kept so it can be put back before stdoutBuffer is destroyed.
    std::streambuf* const stdoutBefore = std::cout.rdbuf(&stdoutBuffer);

    // argv[0], the program path, is left out.
    const std::vector<std::string> args(argv + 1, argv + argc);
    TExitCode code = ecOk;
    try {
        code = Run(args, ui);
    } catch (const std::exception& e) {
        // An error that escaped Run is reported with "error" where an archive name would stand.
        code = ReportFailure("error", e);
    }
    SetUserInterface(nullptr);
    // Flushed while stdoutBuffer is still attached, so its failure code covers every write before
    // the check below.
    std::cout.flush();
    std::cout.rdbuf(stdoutBefore);
    // A listing or report that did not reach its reader is a failed run.
    if (stdoutBuffer.Failure() != 0) {
        std::cerr << "tamarack-cli: writing to standard output failed: "
                  << Utf16ToUtf8(SysErrorMessage(stdoutBuffer.Failure())) << '\n';
        // The larger code wins, so a code already above ecWriteFailed is kept.
        code = std::max(code, ecWriteFailed);
    }
    // A stop signal that came after the last check of the run still means
    // the user did not want it whole: a script must not take it for done.
    if (StopSignalArrived() && code != ecInterrupted) {
        // Printed only when the run has not already ended as interrupted, so a stop is reported
        // once.
        std::cerr << "tamarack-cli: " << Utf16ToUtf8(LoadMessage(UserAbortedMsg)) << '\n';
        code = ecInterrupted;
    }
    return code;
}

/*
 * Opens an archive's directory for a console command. A missing trailer becomes its own error
 * unless repair was asked for, where the component alone would quietly hold no entries. Also
 * reports on stderr what the directory reader found.
 */
#include "cli/ArchiveReader.h"

#include <iostream>

#include "cli/ExtractSession.h"
#include "engine/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"

namespace tamarack {

bool ReadArchiveDirectory(TOttar& Zip, const std::string& ArchiveName, bool Repair)
{
    // Said plainly here: the stream's own open error is less direct.
    const String notAnArchive = WhyNotAnArchiveFile(Utf8ToUtf16(ArchiveName));
    if (!notAnArchive.empty())
        throw EFOpenError(notAnArchive);

    bool trailerMissing = false;
    if (Repair) {
        // With Repair the component is told to treat a missing trailer as damage and rebuild the
        // directory, so no handler is needed.
        Zip.SetIncompleteZipMode(izAssumeBad);
    } else {
        // The handler must change the mode, or the component asks again forever.
        Zip.OnInCompleteZip = [&trailerMissing](TObject*, TIncompleteZipMode& Mode) {
            trailerMissing = true;
            Mode = izAssumeNotAZip;
        };
    }

    // The handler captures the local trailerMissing by reference, so it must be removed before
    // this function returns.
    TScopeExit forgetHandler([&Zip] { Zip.OnInCompleteZip = nullptr; });

    Zip.SetZipName(Utf8ToUtf16(ArchiveName));
    try {
        Zip.ReadZip();
    } catch (const ENotAZipFile&) {
        // Only the handler sets trailerMissing, so in that case ENotAZipFile came from its
        // izAssumeNotAZip answer and is reported as an incomplete archive instead.
        if (trailerMissing)
            throw EIncompleteZip(IncompleteZipMsg);
        throw;
    }

    if (!Zip.ImproperZip())
        return false;
    std::cerr << "tamarack-cli: " << ArchiveName
              << ": directory damaged or missing, rebuilt from the local headers; entries may be missing\n";
    return true;
}

bool ReportDirectoryFindings(const TOttar& Zip, const std::string& ArchiveName, bool DamagedEntries)
{
    bool printed = false;
    for (const TDirectoryFinding& finding : Zip.DirectoryFindings()) {
        const TCauseWeight weight = WeightOf(finding.Cause);
        // Warnings always print, but entry damage prints only when the caller asks for it, since t
        // and x report it per entry.
        if (weight == cwWarning || (DamagedEntries && weight == cwEntryDamaged)) {
            std::cerr << "tamarack-cli: " << ArchiveName << ": " << Printable(finding.Text) << '\n';
            printed = true;
        }
    }
    return printed;
}

TCancelOnInterrupt::TCancelOnInterrupt(TTerminalUi& Ui, TOttar& Zip) : FUi(Ui)
{
    FUi.OnInterrupt = [&Zip] { Zip.CancelTheOperation(); };
}

TCancelOnInterrupt::~TCancelOnInterrupt()
{
    FUi.OnInterrupt = nullptr;
}

} // namespace tamarack

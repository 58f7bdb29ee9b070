#include "app/RunReport.h"

#include <algorithm>

#include "app/EngineTexts.h"
#include "app/Globals.h"
#include "engine/Exceptions.h"

namespace tamarack {

void TRunReport::Start(TRunKind Kind, const QString& Archive)
{
    FKind = Kind;
    FArchive = Archive;
    FBegan = false;
    FCancelled = false;
    FToDo = 0;
    FExtracted.clear();
    FCurrent = -1;
    FProblems.clear();
    FEndingError.clear();
    FEndedWith.reset();
    FVerdict = {};
}

void TRunReport::Planned(int32_t ToDo)
{
    // Folder entries count in the run's number but are never reported as
    // done: the files are what the user counts.
    for (int32_t i = 0; i < FZip->Count(); ++i)
        if (FZip->EntryMatched(i) && FZip->Entry(i).IsFolder())
            --ToDo;
    FToDo = ToDo;
    FBegan = true;
    // The directory is read by now.
    FVerdict.RebuiltDirectory = FZip->ImproperZip();
}

void TRunReport::Extracted(int32_t Index)
{
    FExtracted.append(ToQString(FZip->EntryFullName(Index)));
    FCurrent = -1;
    if (FZip->Entry(Index).Encrypted())
        FVerdict.DecryptedAny = true;
}

void TRunReport::Skipped(TSkipReason Reason, int32_t Index, bool PasswordRefused)
{
    const TEntryFailure& failure = FZip->LastEntryFailure();
    FVerdict.NoteSkipped(Reason, failure.Fault);
    if (Reason == srBadPassword && PasswordRefused)
        Add(Index, QStringLiteral("übersprungen, kein Kennwort eingegeben"));
    else
        Add(Index, GermanSkipReason(Reason, failure));
}

void TRunReport::Failed(int32_t Index, uint32_t ComputedCrc, uint32_t StoredCrc)
{
    const TEntryFailure& failure = FZip->LastEntryFailure();
    FVerdict.NoteFailed(failure.Fault);
    Add(Index, GermanFailureReason(failure, ComputedCrc, StoredCrc));
}

void TRunReport::Ended(const std::exception& Error)
{
    FEndedWith = ExitCodeFor(Error);
    FCancelled = dynamic_cast<const EUserCanceled*>(&Error) != nullptr;
    FEndingError = GermanErrorText(Error);
    // The entry it happened in, when one was under way.
    if (FCurrent >= 0)
        Add(FCurrent, FEndingError);
}

std::vector<TEntryProblem> TRunReport::Problems() const
{
    std::vector<TEntryProblem> problems = FProblems;
    // Links are made after every other entry; the list still reads as the archive does.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TEntryProblem& A, const TEntryProblem& B) { return A.Index < B.Index; });
    return problems;
}

void TRunReport::Add(int32_t Index, const QString& Reason)
{
    FCurrent = -1;
    FProblems.push_back({Index, ToQString(FZip->EntryFullName(Index)), Reason});
}

} // namespace tamarack

#pragma once
// What became of one run over an archive (an extraction or a test),
// gathered from the component's events: the entries done, each one that
// was not with its German reason, the error that ended the run, and the
// exit code both programs give for it.

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "engine/Ottar.h"
#include "engine/RunVerdict.h"

namespace tamarack {

struct TEntryProblem {
    int32_t Index = -1;  // in the component's list, which the run follows
    QString Name;
    QString Reason;
};

enum TRunKind { rkExtract, rkCheck };

class TRunReport {
public:
    explicit TRunReport(const TOttar& Zip) : FZip(&Zip) {}

    // A new run of Kind over the archive named Archive.
    void Start(TRunKind Kind, const QString& Archive);
    // The run has chosen its ToDo entries: an error from here on is the run's.
    void Planned(int32_t ToDo);
    void Started(int32_t Index) { FCurrent = Index; }
    void Extracted(int32_t Index);
    // Reported with the failure the component recorded for the entry.
    // PasswordRefused: the user gave up on passwords in this run.
    void Skipped(TSkipReason Reason, int32_t Index, bool PasswordRefused);
    void Failed(int32_t Index, uint32_t ComputedCrc, uint32_t StoredCrc);
    // An error ended the run, or the user did; the entry it happened in
    // fails with it.
    void Ended(const std::exception& Error);

    TRunKind Kind() const { return FKind; }
    const QString& Archive() const { return FArchive; }
    bool Began() const { return FBegan; }
    // The user stopped the run.
    bool Cancelled() const { return FCancelled; }
    int32_t ExtractedCount() const { return int32_t(FExtracted.size()); }
    // The entries done, in the order they were done.
    const QStringList& ExtractedNames() const { return FExtracted; }
    int32_t ToDo() const { return FToDo; }
    // In archive order.
    std::vector<TEntryProblem> Problems() const;
    // The German text of the error that ended the run; empty when it ran to its end.
    const QString& EndingError() const { return FEndingError; }
    bool Rebuilt() const { return FVerdict.RebuiltDirectory; }
    // Every entry of the run was extracted, and nothing was doubtful.
    bool Complete() const { return ExitCode() == ecOk; }
    TExitCode ExitCode() const { return FEndedWith.value_or(FVerdict.ExitCode()); }

private:
    void Add(int32_t Index, const QString& Reason);

    const TOttar* FZip;  // a pointer, so that a report can be kept and assigned
    TRunKind FKind = rkExtract;
    QString FArchive;
    bool FBegan = false;
    bool FCancelled = false;
    int32_t FToDo = 0;
    QStringList FExtracted;
    int32_t FCurrent = -1;
    std::vector<TEntryProblem> FProblems;
    QString FEndingError;
    std::optional<TExitCode> FEndedWith;
    TRunVerdict FVerdict;
};

} // namespace tamarack

#pragma once
// What became of one extraction run, gathered from the component's events:
// the entries extracted, each one that was not with its German reason, the
// error that ended the run, and the exit code both programs give for it.

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include <QString>

#include "engine/Ottar.h"
#include "engine/RunVerdict.h"

namespace tamarack {

struct TEntryProblem {
    int32_t Index = -1;  // in the component's list, which the run follows
    QString Name;
    QString Reason;
};

class TRunReport {
public:
    explicit TRunReport(const TOttar& Zip) : FZip(Zip) {}

    // A new run over ToDo entries; the directory was rebuilt when Rebuilt.
    void Start(bool Rebuilt);
    // The run has chosen its entries: an error from here on is the run's.
    void Planned(int32_t ToDo)
    {
        FToDo = ToDo;
        FBegan = true;
    }
    void Started(int32_t Index) { FCurrent = Index; }
    void Extracted(int32_t Index);
    // Reported with the failure the component recorded for the entry.
    // PasswordRefused: the user gave up on passwords in this run.
    void Skipped(TSkipReason Reason, int32_t Index, bool PasswordRefused);
    void Failed(int32_t Index, uint32_t ComputedCrc, uint32_t StoredCrc);
    // An error ended the run; the entry it happened in fails with it.
    void Ended(const std::exception& Error);

    bool Began() const { return FBegan; }
    int32_t ExtractedCount() const { return FExtracted; }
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

    const TOttar& FZip;
    bool FBegan = false;
    int32_t FToDo = 0;
    int32_t FExtracted = 0;
    int32_t FCurrent = -1;
    std::vector<TEntryProblem> FProblems;
    QString FEndingError;
    std::optional<TExitCode> FEndedWith;
    TRunVerdict FVerdict;
};

} // namespace tamarack

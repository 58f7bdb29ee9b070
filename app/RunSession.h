#pragma once
// One run of the component as either window carries it out: the progress,
// the entry under way, the questions the run asks (the password of an
// entry, at most three tries; whether a file is replaced, with an answer
// for all; the component's own questions), all in German, and the report
// of how the run went.

#include <cstdint>
#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QString>

#include "app/RunReport.h"
#include "engine/Ottar.h"

class QWidget;

namespace tamarack {

class TRunSession {
public:
    // Takes over Zip's events; questions are asked over Window.
    TRunSession(TOttar& Zip, QWidget* Window);

    std::function<void(int32_t Percent)> OnProgress;
    // The entry under way, the Number-th of the run's ToDo; several times a
    // second at most, not once per tiny entry.
    std::function<void(const QString& Entry, int32_t Number, int32_t ToDo)> OnEntry;

    // Runs Work (an extraction or a test through the component) as one run
    // of Kind over Archive; Report() tells how it went. An error raised
    // before the run chose its entries (an unreadable archive) travels on;
    // any later one, a cancel included, ends the run and goes into the report.
    void Run(TRunKind Kind, const QString& Archive, const std::function<void()>& Work);
    const TRunReport& Report() const { return FReport; }
    // Where the run put its last file.
    const QString& LastOutput() const { return FLastOutput; }

private:
    void BadPassword(int32_t FileIndex, RawBytes& NewPassword);
    void StartEntry(int32_t FileIndex);
    bool PromptForOverwrite(int32_t FileIndex, const String& FName);
    int32_t HandleMessage(int32_t MessageID, const String& Msg1, uint32_t Flags);

    TOttar& FZip;
    QWidget* FWindow;
    TRunReport FReport;
    QString FLastOutput;

    int32_t FEntriesStarted = 0;
    QElapsedTimer FEntryClock;
    std::optional<bool> FOverwriteAll;
    int32_t FPasswordIndex = -1;
    int FPasswordTries = 0;
    bool FPasswordsRefused = false;
};

} // namespace tamarack

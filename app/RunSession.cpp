#include "app/RunSession.h"

#include "app/Dialogs.h"
#include "app/EngineTexts.h"
#include "app/Globals.h"
#include "app/OverwriteQuestion.h"
#include "engine/Messages.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// Often enough to read as running, seldom enough that thousands of tiny
// entries are not slowed down by it.
constexpr qint64 EntryInterval = 100;
// Tries for one entry's password before it is skipped.
constexpr int PasswordTries = 3;

} // namespace

TRunSession::TRunSession(TOttar& Zip, QWidget* Window) : FZip(Zip), FWindow(Window), FReport(Zip)
{
    // The programs read archives through larger buffers than the component's default.
    FZip.SetBufferedStreamSize(ProgramStreamBufferSize);
    FZip.OnTotalPercentDone = [this](TObject*, int32_t Percent) {
        if (OnProgress)
            OnProgress(Percent);
    };
    FZip.OnBadPassword = [this](TObject*, int32_t FileIndex, RawBytes& NewPassword) {
        BadPassword(FileIndex, NewPassword);
    };
    FZip.OnStartUnZipInfo = [this](TObject*, int32_t NumFiles, int64_t, bool&) { FReport.Planned(NumFiles); };
    FZip.OnStartUnZip = [this](TObject*, int32_t FileIndex, String&, bool&) { StartEntry(FileIndex); };
    FZip.OnEndUnZip = [this](TObject*, int32_t FileIndex, const String& Path) {
        FReport.Extracted(FileIndex);
        FLastOutput = ToQString(Path);
    };
    FZip.OnSkippingFile = [this](TObject*, TSkipReason Reason, const String&, int32_t FileIndex, bool&) {
        FReport.Skipped(Reason, FileIndex, FPasswordsRefused);
    };
    FZip.OnBadCRC = [this](TObject*, uint32_t CalcCRC, uint32_t StoredCRC, int32_t FileIndex) {
        FReport.Failed(FileIndex, CalcCRC, StoredCRC);
    };
    FZip.OnPromptForOverwrite = [this](TObject*, bool& OverWriteIt, int32_t FileIndex, String& FName) {
        OverWriteIt = PromptForOverwrite(FileIndex, FName);
    };
    FZip.OnHandleMessage = [this](TObject*, int32_t MessageID, const String& Msg1, const String&, uint32_t Flags,
                                  int32_t& Return) { Return = HandleMessage(MessageID, Msg1, Flags); };
}

void TRunSession::Run(TRunKind Kind, const QString& Archive, const std::function<void()>& Work)
{
    FReport.Start(Kind, Archive);
    FLastOutput.clear();
    FEntriesStarted = 0;
    FEntryClock.invalidate();
    FOverwriteAll.reset();
    FPasswordIndex = -1;
    FPasswordTries = 0;
    FPasswordsRefused = false;
    try {
        Work();
    } catch (const std::exception& error) {
        if (!FReport.Began())
            throw;
        FReport.Ended(error);
    }
}

// A password that passes serves the entries after it. Abbrechen skips the
// entry and asks nothing more in this run.
void TRunSession::BadPassword(int32_t FileIndex, RawBytes& NewPassword)
{
    if (FPasswordsRefused)
        return;
    if (FileIndex != FPasswordIndex) {
        FPasswordIndex = FileIndex;
        FPasswordTries = 0;
    }
    if (FPasswordTries == PasswordTries)
        return;
    ++FPasswordTries;
    TNormalCursor cursor;
    // The password tried last is the one the component holds: none at first.
    const bool afterWrong = !FZip.Password().empty();
    if (!AskPassword(FWindow, ToQString(FZip.EntryFullName(FileIndex)), afterWrong, NewPassword))
        FPasswordsRefused = true;
}

void TRunSession::StartEntry(int32_t FileIndex)
{
    FReport.Started(FileIndex);
    ++FEntriesStarted;
    if (!OnEntry || (FEntryClock.isValid() && FEntryClock.elapsed() < EntryInterval))
        return;
    FEntryClock.start();
    OnEntry(ToQString(FZip.EntryFullName(FileIndex)), FEntriesStarted, FReport.ToDo());
}

bool TRunSession::PromptForOverwrite(int32_t FileIndex, const String& FName)
{
    if (FOverwriteAll)
        return *FOverwriteAll;
    TNormalCursor cursor;
    const TOverwriteAnswer answer = AskToOverwrite(
        FWindow, {ToQString(FName), FZip.EntryUncompressedSize(FileIndex), FZip.EntryDateTime(FileIndex)});
    if (answer == oaYesToAll || answer == oaNoToAll)
        FOverwriteAll = answer == oaYesToAll;
    return answer == oaYes || answer == oaYesToAll;
}

int32_t TRunSession::HandleMessage(int32_t MessageID, const String& Msg1, uint32_t Flags)
{
    // The result window names each entry whose method is unknown.
    if (MessageID == UnknownMethodMsg)
        return idOK;
    TNormalCursor cursor;
    return UserInterface().MessageBox(ToString(GermanEngineMessage(MessageID, Msg1)), ToString(ApplicationTitle),
                                      int32_t(Flags));
}

} // namespace tamarack

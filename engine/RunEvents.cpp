// TOttar: what a run reports, raised as the component's On... events, and
// the questions it asks, answered by the handlers or the user.
#include "engine/Ottar.h"

#include "archive/Helpers.h"
#include "engine/Messages.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// The overwrite question is cut to this many characters.
constexpr size_t MaxOverwriteQuestionLength = 300;

} // namespace

void TOttar::CancelPoint()
{
    CheckCancelPoint();
}

// StopNow goes to the handler by reference, so the handler can stop the run before it starts; with
// no handler it keeps the value the caller gave it.
void TOttar::RunStarting(int32_t Entries, int64_t TotalBytes, bool& StopNow)
{
    if (OnStartUnZipInfo)
        OnStartUnZipInfo(this, Entries, TotalBytes, StopNow);
}

// The handler may rewrite Path or set Skip, both by reference; without a handler both come back
// unchanged.
void TOttar::EntryStarting(int32_t Index, String& Path, bool& Skip)
{
    if (OnStartUnZip)
        OnStartUnZip(this, Index, Path, Skip);
}

void TOttar::EntryDone(int32_t Index, const String& Path)
{
    if (OnEndUnZip)
        OnEndUnZip(this, Index, Path);
}

// FSkipRetry is handed over by reference, so the handler can change the component's own field.
void TOttar::EntrySkipped(TSkipReason Reason, const String& Path, int32_t Index)
{
    if (OnSkippingFile)
        OnSkippingFile(this, Reason, Path, Index, FSkipRetry);
}

void TOttar::EntryFailed(uint32_t ComputedCrc, uint32_t StoredCrc, int32_t Index)
{
    if (OnBadCRC)
        OnBadCRC(this, ComputedCrc, StoredCrc, Index);
}

// Answers true only when a handler changed the password. The handler edits a copy, and an
// unchanged copy yields false just as a missing handler does, so a caller that keeps asking stops.
// A new password replaces both Password and FPassword.
bool TOttar::NewPassword(int32_t Index, RawBytes& Password)
{
    if (!OnBadPassword)
        return false;
    RawBytes newPassword = Password;
    OnBadPassword(this, Index, newPassword);
    if (newPassword == Password)
        return false;
    Password = newPassword;
    FPassword = newPassword;
    return true;
}

bool TOttar::MayOverwrite(String& Path, int32_t Index)
{
    bool overwrite = false;
    if (OnPromptForOverwrite) {
        OnPromptForOverwrite(this, overwrite, Index, Path);
        return overwrite;
    }
    // Without a handler the user is asked yes or no. The question names EntryFileName(Index), not
    // Path, and is cut to 300 characters.
    String question = LoadMessage(ReplaceExistingMsg) + EntryFileName(Index) + u"?";
    if (question.size() > MaxOverwriteQuestionLength)
        question.resize(MaxOverwriteQuestionLength);
    return HandleMessage(FileExistsAlertMsg, question, LoadMessage(FileExistsAlertMsg), mbYesNo) == idYes;
}

void TOttar::EntryProgress(int32_t Percent)
{
    if (OnFilePercentDone)
        OnFilePercentDone(this, Percent);
}

bool TOttar::ListensToTotal() const
{
    return bool(OnTotalPercentDone);
}

// Calls the handler without checking it, so it needs ListensToTotal to be true first.
void TOttar::TotalProgress(int32_t Percent)
{
    OnTotalPercentDone(this, Percent);
}

void TOttar::UnknownMethod()
{
    HandleMessage(UnknownMethodMsg, LoadMessage(UnknownMethodMsg), LoadMessage(ZipErrorMsg), mbOK);
}

void TOttar::DecoderOutOfMemory()
{
    HandleMessage(InflateOutOfMemoryMsg, LoadMessage(InflateOutOfMemoryMsg), u"Error", 0);
}

} // namespace tamarack

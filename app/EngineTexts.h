#pragma once
// The window's German for what the engine says in English: its numbered
// messages, the errors that end an action and why an entry was not
// extracted. The engine and the console program keep the English texts.

#include <cstdint>
#include <exception>

#include <QString>

#include "engine/Ottar.h"

namespace tamarack {

// The German text of the engine's message MessageId; empty for a number
// the engine's table does not hold.
QString GermanMessage(int32_t MessageId);

// A question or notice the engine routes through its message handling
// (Text is its English form, which may carry a number, such as the disk's).
QString GermanEngineMessage(int32_t MessageId, const String& Text);

// The German text of an error that ended an action.
QString GermanErrorText(const std::exception& Error);

// The engine's English details (a file in the way, the data shorter than
// its size, ...) in German; a text it does not know, such as a decoder's
// cause, stays as it is.
QString GermanDetail(const String& Detail);

// Why an entry's data could not be decoded, in German: "invalid NAME
// data: CAUSE" with the cause translated, or left out where there is no
// German for it; other details as GermanDetail gives them.
QString GermanDataDetail(const String& Detail);

// Why an entry was skipped or failed, as the result window names it.
QString GermanSkipReason(TSkipReason Reason, const TEntryFailure& Failure);
QString GermanFailureReason(const TEntryFailure& Failure, uint32_t ComputedCrc, uint32_t StoredCrc);

} // namespace tamarack

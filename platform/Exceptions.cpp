/*
 * Stores the UTF-16 message with a UTF-8 copy that what() returns.
 */
#include "platform/Exceptions.h"

#include "platform/Text.h"

namespace tamarack {

Exception::Exception(const String& Msg) : FMessage(Msg), FUtf8(Utf16ToUtf8(Msg)) {}

} // namespace tamarack

/*
 * Copying between persistent objects: Assign hands the work to the source's AssignTo, and the base
 * AssignTo, reached when no override copies, raises EConvertError naming both classes.
 */
#include "platform/Classes.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

[[noreturn]] void AssignError(const char* sourceName, const char* destName)
{
    throw EConvertError(FormatMessage(u"Cannot assign a %s to a %s",
                                      {Utf8ToUtf16(sourceName), Utf8ToUtf16(destName)}));
}

} // namespace

void TPersistent::Assign(const TPersistent* Source)
{
    // A null source is named nil in the message.
    if (Source == nullptr)
        AssignError("nil", ClassName());
    Source->AssignTo(this);
}

// Reached when neither side knows how to copy the other.
void TPersistent::AssignTo(TPersistent* Dest) const
{
    AssignError(ClassName(), Dest != nullptr ? Dest->ClassName() : "nil");
}

} // namespace tamarack

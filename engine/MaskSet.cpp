/*
 * Matches lower-cases the name, remakes the exact-name hash and the wildcard list whenever the
 * followed list's revision has moved, then tries one hash lookup before the wildcard lines one by
 * one.
 */
#include "engine/MaskSet.h"

#include "archive/Helpers.h"
#include "engine/Wildcard.h"

namespace tamarack {

bool TMaskSet::Matches(const String& Name)
{
    // A changed list has a new revision, so the sets are remade before any lookup.
    if (FBuiltFrom != FMasks.Revision())
        Rebuild();
    const String name = LowerCaseText(Name);
    if (FPlain.contains(name))
        return true;
    for (const String& mask : FWildcards)
        if (LoweredMatch(mask, name))
            return true;
    return false;
}

void TMaskSet::Rebuild()
{
    FPlain.clear();
    FWildcards.clear();
    for (int32_t line = 0; line < FMasks.Count(); ++line) {
        String mask = LowerCaseText(FMasks[line]);
        if (IsPlainMask(mask))
            FPlain.insert(std::move(mask));
        else
            FWildcards.push_back(std::move(mask));
    }
    FBuiltFrom = FMasks.Revision();
}

} // namespace tamarack

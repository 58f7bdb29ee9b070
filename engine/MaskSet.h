#pragma once
// The lines of a list taken as masks for many names. Matching every name
// against every line costs lines x names, which a run over a long list of
// exact names (a selection made by hand) cannot afford: lines without
// wildcards are looked up in a hash, only the others are tried one by one.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/StringList.h"
#include "platform/Types.h"

namespace tamarack {

class TMaskSet {
public:
    // Follows Masks, which must outlive the set: a change of its lines is
    // picked up by the next Matches.
    explicit TMaskSet(const TStringList& Masks) : FMasks(Masks) {}

    // Whether any line of the list matches Name as WildcardMatch would:
    // both lower-cased, a malformed line matching nothing.
    bool Matches(const String& Name);

private:
    void Rebuild();

    const TStringList& FMasks;
    // The revision of the list the sets below were built from.
    uint64_t FBuiltFrom = UINT64_MAX;
    std::unordered_set<String> FPlain;
    std::vector<String> FWildcards;
};

} // namespace tamarack

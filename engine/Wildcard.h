#pragma once
// Mask matching for entry selection: '*', '?', character sets in angle
// brackets with ranges and negation, and a set behind a star that limits
// what the star may absorb. Case-insensitive; no escape character.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace tamarack {

// The characters a star may (or, negated, may not) absorb, in written order.
using TCharSet = std::vector<char16_t>;

// Result codes of MatchCode and MatchStarRest.
inline constexpr int32_t mcUndecided = 0;      // the rest behind a star fitted nowhere
inline constexpr int32_t mcMatch = 1;
inline constexpr int32_t mcMaskEnded = 2;      // mask ended before the name
inline constexpr int32_t mcNameEnded = 3;      // name ended first, or a star's set refused a character
inline constexpr int32_t mcNotInSet = 4;       // the character at a <...> is not (or, negated, is) in the set
inline constexpr int32_t mcLiteralDiffers = 5;
inline constexpr int32_t mcMalformed = 6;      // a <...> that is empty, has a dangling range or is not closed

// True exactly when MatchCode(Mask, Name) is mcMatch; a malformed mask matches nothing.
bool WildcardMatch(const String& Mask, const String& Name);

// Matches Name against Mask after lower-casing both; returns a code 1 to 6.
int32_t MatchCode(const String& Mask, const String& Name);

// As WildcardMatch, for a mask and a name that are lower-cased already.
bool LoweredMatch(std::u16string_view Mask, std::u16string_view Name);

// Whether Mask stands only for itself: no '*', '?' or '<'.
bool IsPlainMask(std::u16string_view Mask);

// Places the mask rest M (beginning with the star and any '*'/'?' behind it,
// or with what follows a star set) at every position of the name rest N.
// Both must already be lower-cased, as MatchCode passes them. Returns 0 to 6.
int32_t MatchStarRest(std::u16string_view M, std::u16string_view N,
                      const TCharSet& Set, bool Negated);

// Collects the set written directly behind the star at StarPos (0-based;
// Mask[StarPos + 1] is '<'). Returns the index just behind the closing '>'.
// A set that is not closed comes back empty.
size_t ParseStarSet(std::u16string_view Mask, size_t StarPos, TCharSet& Set, bool& Negated);

// Linear search; an empty set contains nothing.
bool SetContains(char16_t C, const TCharSet& Set);

} // namespace tamarack

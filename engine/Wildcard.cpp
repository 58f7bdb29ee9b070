#include "engine/Wildcard.h"

#include "archive/Helpers.h"

namespace tamarack {

namespace {

int32_t MatchLowered(std::u16string_view Mask, std::u16string_view Name);

// Matches the set that opens at Mask[Pos] ('<') against C. On a match Pos
// moves behind the closing '>' and the answer is mcUndecided, so the caller
// goes on; otherwise mcNotInSet or mcMalformed.
int32_t MatchSetAt(std::u16string_view Mask, size_t& Pos, char16_t C)
{
    const size_t length = Mask.size();
    if (++Pos >= length)
        return mcMalformed;
    bool negated = false;
    if (Mask[Pos] == u'!' || Mask[Pos] == u'^') {
        negated = true;
        if (++Pos >= length)
            return mcMalformed;
    }
    if (Mask[Pos] == u'>')
        return mcMalformed;

    bool member = false;
    while (!member && Mask[Pos] != u'>') {
        const size_t low = Pos;
        size_t high = Pos;
        if (++Pos >= length)
            return mcMalformed;
        if (Mask[Pos] == u'-') {
            high = ++Pos;
            if (Pos >= length || Mask[high] == u'>')
                return mcMalformed;
            ++Pos;
        }
        if (Pos >= length)
            return mcMalformed;
        // A range written backwards holds nothing.
        if (Mask[low] <= C && C <= Mask[high])
            member = true;
    }
    if (member == negated)
        return mcNotInSet;
    // The rest of a set that already matched is not checked for sense, only for its end.
    while (Pos < length && Mask[Pos] != u'>')
        ++Pos;
    if (Pos >= length)
        return mcMalformed;
    ++Pos;
    return mcUndecided;
}

int32_t MatchLowered(std::u16string_view Mask, std::u16string_view Name)
{
    if (Mask == u"*")
        return mcMatch;

    size_t pm = 0;
    size_t pn = 0;
    int32_t code = mcUndecided;
    while (code == mcUndecided && pm < Mask.size()) {
        if (pn >= Name.size())
            return Mask[pm] == u'*' && pm + 1 == Mask.size() ? mcMatch : mcNameEnded;

        switch (Mask[pm]) {
        case u'*': {
            TCharSet starSet;
            bool negated = false;
            size_t restStart = pm;  // without a set the rest starts with the star itself
            if (pm + 1 < Mask.size() && Mask[pm + 1] == u'<') {
                pm = ParseStarSet(Mask, pm, starSet, negated);
                if (starSet.empty())
                    return mcNameEnded;
                restStart = pm;
            }
            code = MatchStarRest(Mask.substr(restStart), Name.substr(pn), starSet, negated);
            // When the rest fitted nowhere, the character behind the star decides.
            ++pm;
            ++pn;
            break;
        }
        case u'<':
            code = MatchSetAt(Mask, pm, Name[pn]);
            if (code == mcUndecided)
                ++pn;
            break;
        case u'?':
            ++pm;
            ++pn;
            break;
        default:
            if (Mask[pm] != Name[pn])
                code = mcLiteralDiffers;
            ++pm;
            ++pn;
            break;
        }
    }
    if (code == mcUndecided)
        return pn >= Name.size() ? mcMatch : mcMaskEnded;
    return code;
}

} // namespace

bool WildcardMatch(const String& Mask, const String& Name)
{
    return MatchCode(Mask, Name) == mcMatch;
}

int32_t MatchCode(const String& Mask, const String& Name)
{
    return MatchLowered(LowerCaseText(Mask), LowerCaseText(Name));
}

bool LoweredMatch(std::u16string_view Mask, std::u16string_view Name)
{
    return MatchLowered(Mask, Name) == mcMatch;
}

bool IsPlainMask(std::u16string_view Mask)
{
    return Mask.find_first_of(u"*?<") == std::u16string_view::npos;
}

int32_t MatchStarRest(std::u16string_view M, std::u16string_view N,
                      const TCharSet& Set, bool Negated)
{
    size_t pm = 0;
    size_t pn = 0;
    // Stars collapse; each '?' behind the star takes one character.
    while (pn < N.size() && pm < M.size() && (M[pm] == u'*' || M[pm] == u'?')) {
        if (M[pm] == u'?')
            ++pn;
        ++pm;
    }
    if (pn >= N.size())
        return mcNameEnded;
    if (!M.empty() && pm >= M.size())
        return mcMatch;

    int32_t code = mcUndecided;
    do {
        if (!M.empty() && (M[pm] == N[pn] || M[pm] == u'<'))
            code = MatchLowered(M.substr(pm), N.substr(pn));
        // Otherwise N[pn] is absorbed by the star, which its set may forbid.
        if (code != mcMatch && !Set.empty() && SetContains(N[pn], Set) == Negated)
            return mcNameEnded;
        ++pn;
    } while (code != mcMatch && pn < N.size());

    // Only an empty rest (behind a star set) gets here with the mask used up.
    if (pm >= M.size() && pn >= N.size())
        code = mcMatch;
    return code;
}

size_t ParseStarSet(std::u16string_view Mask, size_t StarPos, TCharSet& Set, bool& Negated)
{
    Set.clear();
    Negated = false;
    const size_t length = Mask.size();
    size_t pos = StarPos + 2;
    if (pos >= length)
        return length;
    if (Mask[pos] == u'^' || Mask[pos] == u'!') {
        Negated = true;
        ++pos;
    }
    for (;;) {
        if (pos >= length) {
            Set.clear();  // not closed
            return length;
        }
        if (Mask[pos] == u'>')
            break;
        if (pos + 1 < length && Mask[pos + 1] == u'-') {
            if (pos + 2 >= length) {
                Set.clear();
                return length;
            }
            // int, not char16_t, so a range ending at U+FFFF terminates.
            for (int c = Mask[pos]; c <= Mask[pos + 2]; ++c)
                Set.push_back(char16_t(c));
            pos += 2;
        } else {
            Set.push_back(Mask[pos]);
        }
        ++pos;
    }
    return pos + 1;
}

bool SetContains(char16_t C, const TCharSet& Set)
{
    for (char16_t member : Set)
        if (member == C)
            return true;
    return false;
}

} // namespace tamarack

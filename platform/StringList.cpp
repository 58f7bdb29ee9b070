/*
 * Implements TStringList over a vector of strings. Every index passes through CheckIndex, and each
 * change bumps FRevision so data derived from the lines can notice it. IndexOf compares with
 * ASCII-only case folding.
 */
#include "platform/StringList.h"

#include "platform/Exceptions.h"

namespace tamarack {

namespace {

void CheckIndex(int32_t index, int32_t count)
{
    // The placeholder stays unformatted, as the class library has always shown it.
    if (index < 0 || index >= count)
        throw EListError(u"Listenindex überschreitet das Maximum (%d)");
}

// Only a-z are folded; every other unit, accented letters included, compares exactly.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool SameTextAscii(const String& a, const String& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

} // namespace

int32_t TStringList::Add(const String& S)
{
    ++FRevision;
    FItems.push_back(S);
    return Count() - 1;
}

void TStringList::Clear()
{
    ++FRevision;
    FItems.clear();
}

void TStringList::Delete(int32_t Index)
{
    // The index is checked before the revision moves, so a rejected call leaves both lines and
    // revision unchanged.
    CheckIndex(Index, Count());
    ++FRevision;
    FItems.erase(FItems.begin() + Index);
}

const String& TStringList::operator[](int32_t Index) const
{
    CheckIndex(Index, Count());
    return FItems[size_t(Index)];
}

void TStringList::Set(int32_t Index, const String& S)
{
    CheckIndex(Index, Count());
    ++FRevision;
    FItems[size_t(Index)] = S;
}

int32_t TStringList::IndexOf(const String& S) const
{
    // Linear search answering the first match.
    for (int32_t i = 0; i < Count(); ++i)
        if (SameTextAscii(FItems[size_t(i)], S))
            return i;
    return -1;
}

void TStringList::Assign(const TPersistent* Source)
{
    // Another TStringList's lines are copied whole; any other source goes to TPersistent's Assign.
    if (auto list = dynamic_cast<const TStringList*>(Source)) {
        ++FRevision;
        FItems = list->FItems;
        return;
    }
    TPersistent::Assign(Source);
}

} // namespace tamarack

/*
 * Names split parts from a stem and a part number, by block mode and, for standard sets, whether
 * the part is last.
 */
#include "engine/sets/SplitParts.h"

#include <cstdio>

#include "platform/Text.h"

namespace tamarack {

namespace {

// Number formatted with printf's Format ("%3.3d", "z%2.2d").
String FormatNumber(const char* Format, int32_t Number)
{
    char text[32];
    std::snprintf(text, sizeof text, Format, Number);
    return Utf8ToUtf16(text);
}

} // namespace

TSplitPartType SplitPartType(int32_t Number, int32_t Parts, bool ReadingSet)
{
    // Only a run reading the set marks the last part, so part 1 of 1 is then spLast.
    if (ReadingSet && Number == Parts)
        return spLast;
    return Number == 1 ? spFirst : spMiddle;
}

String SplitPartFileName(const String& Stem, int32_t Number, TSplitPartType Type, TBlockMode Mode)
{
    // Part 7 becomes ".007" here, ".z07" below.
    if (Mode == bmClassic)
        return Stem + u"." + FormatNumber("%3.3d", Number);
    if (Type == spLast)
        return Stem + u".zip";
    return Stem + u"." + FormatNumber("z%2.2d", Number);
}

} // namespace tamarack

#pragma once
// The names of the parts of a split set.

#include <cstdint>

#include "platform/Types.h"

namespace tamarack {

enum TSplitPartType : int32_t { spFirst, spMiddle, spLast };
// bmClassic numbers every part ".001", ".002" ...; bmStandard names them
// ".z01", ".z02" ... and the last one ".zip".
enum TBlockMode : int32_t { bmStandard, bmClassic };

// Which part Number (1-based) of a set of Parts is, for a run that reads
// the set (ReadingSet) or another.
TSplitPartType SplitPartType(int32_t Number, int32_t Parts, bool ReadingSet);

// The stem of a set's name with the extension of part Number appended.
String SplitPartFileName(const String& Stem, int32_t Number, TSplitPartType Type, TBlockMode Mode);

} // namespace tamarack

// TOttar: moving to another disk of a multi-disk set.
#include "engine/Ottar.h"

#include "engine/Exceptions.h"
#include "platform/Text.h"

namespace tamarack {

TStream* TOttar::OpenDisk(int32_t n)
{
    throw EMultiDiskUnsupported(FormatMessage(u"Multi-disk archives are not supported yet: disk %d is needed",
                                    {IntToStr(n)}));
}

void TOttar::OpenNextDisk(TObject*, TStream*& S)
{
    S = OpenDisk(int32_t(CurrentDisk + 2));
}

} // namespace tamarack

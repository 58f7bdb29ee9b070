// CopyStoredData: the stored method, whose data goes to the output as it is.
#include "engine/methods/Decoders.h"

#include "engine/methods/EntryPipeline.h"

namespace tamarack {

void CopyStoredData(TEntryPipeline& Pipe, const TDecoderParams&)
{
    Pipe.CopyStored();
}

} // namespace tamarack

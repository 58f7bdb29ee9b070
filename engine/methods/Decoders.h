#pragma once
// One decoder per method, each over the entry's pipeline. Damaged or
// truncated data raises EEntryDataError with the reason, more output than
// the entry's size EBiggerThanUncompressed (from the pipeline).

#include "engine/methods/Methods.h"

namespace tamarack {

// The stored method: the data as it is.
void CopyStoredData(TEntryPipeline& Pipe, const TDecoderParams& Params);
// Shrink: LZW with partial clearing; decodes until the data ends. A code
// table that damaged data has made unusable is refused.
void DecodeShrunk(TEntryPipeline& Pipe, const TDecoderParams& Params);
// Reduce with compression factor Variant (1 to 4): follower sets and runs;
// decodes the entry's size.
void DecodeReduced(TEntryPipeline& Pipe, const TDecoderParams& Params);
// Implode: Shannon-Fano coded literals and repeats over a 4 or 8 KiB
// dictionary (by the flags); decodes the entry's size. A tree description
// that makes no complete tree is refused.
void DecodeImploded(TEntryPipeline& Pipe, const TDecoderParams& Params);
// Raw deflate.
void DecodeDeflated(TEntryPipeline& Pipe, const TDecoderParams& Params);
// Deflate with a 64 KiB history and longer repeats.
void DecodeDeflate64(TEntryPipeline& Pipe, const TDecoderParams& Params);
// PPMd variant I, revision 1. A header out of range or a model that does
// not fit in memory is refused.
void DecodePpmd(TEntryPipeline& Pipe, const TDecoderParams& Params);
// bzip2, one stream or several in a row, its blocks decoded on several
// threads; checks for a cancel request between blocks.
void DecodeBzip2(TEntryPipeline& Pipe, const TDecoderParams& Params);
// The methods of today's writers: LZMA by our own decoder (after its own
// 4-byte header and properties; the flags say whether an end marker
// comes), XZ and Zstandard through their libraries. Each reserves its
// dictionary or window from the pipeline's memory budget before it is
// allocated (an LZMA dictionary no larger than the entry); a stream that
// needs more than the whole budget is refused before it gets any.
void DecodeLzma(TEntryPipeline& Pipe, const TDecoderParams& Params);
void DecodeXz(TEntryPipeline& Pipe, const TDecoderParams& Params);
void DecodeZstandard(TEntryPipeline& Pipe, const TDecoderParams& Params);

} // namespace tamarack

#pragma once
// The words a run and the component share: overwrite modes, why an entry
// was skipped and why it failed.

#include <cstdint>

#include "platform/Types.h"

namespace tamarack {

enum TUZOverwriteMode : int32_t { Prompt, Always, Never, ifNewer, ifOlder };
enum TSkipReason : int32_t {
    srBadPassword,
    srNoOverwrite,
    srFileOpenError,
    srCreateError,
    srExcludeList,
    srArchiveBitNotSet,
    srNoFileToFreshen,
    srSkippedInStartZip
};

// Why an entry failed: no decoder for its method, a CRC that does not
// match, more or less data than its stored size, data its decoder cannot
// read, a wrong password, an output file that cannot be made (a link or a
// folder in the way, no permission, ...) or written (the disk is full ...),
// a symbolic link that would lead outside the destination, or an entry the
// archive's directory or local header shows to be damaged.
enum TEntryFault : int32_t {
    efNone,
    efNoDecoder,
    efBadCRC,
    efSizeMismatch,
    efDecoderError,
    efBadPassword,
    efCannotCreate,
    efWriteError,
    efUnsafeLink,
    efDamaged
};
struct TEntryFailure {
    TEntryFault Fault = efNone;
    // One line for people, e.g. "CRC error (computed 1a2b3c4d, stored 00000000)".
    String Detail;
};

} // namespace tamarack

#pragma once
// The component's numbered message table. Every engine text shown to the
// user or carried by an exception is looked up here by its number.

#include <cstdint>

#include "platform/Types.h"

namespace tamarack {

inline constexpr int32_t OpenZipTitleMsg = 176;
inline constexpr int32_t OpenZipFilterMsg = 177;
inline constexpr int32_t CanceledDestDirMsg = 178;
inline constexpr int32_t IndexOutOfRangeMsg = 179;  // "%d": the index
inline constexpr int32_t UserAbortedMsg = 181;
inline constexpr int32_t IncompleteZipMsg = 182;
inline constexpr int32_t NotAValidZipMsg = 183;
inline constexpr int32_t InsertDiskMsg = 184;       // followed by the disk number
inline constexpr int32_t OfMultiDiskSetMsg = 185;   // ends the disk request
inline constexpr int32_t CanceledZipNameMsg = 186;
inline constexpr int32_t SeekErrorMsg = 190;
inline constexpr int32_t InvalidSeekOriginMsg = 191;  // "%d": the origin
inline constexpr int32_t PutbackOverflowMsg = 192;
inline constexpr int32_t InflateOutOfMemoryMsg = 193;
inline constexpr int32_t PrematureEndMsg = 194;
inline constexpr int32_t ReplaceExistingMsg = 195;  // followed by the file name and "?"
inline constexpr int32_t FileExistsAlertMsg = 196;
inline constexpr int32_t UnknownMethodMsg = 197;
inline constexpr int32_t ZipErrorMsg = 198;
inline constexpr int32_t BiggerThanUncompressedMsg = 199;
inline constexpr int32_t CantWriteUCFMsg = 207;
inline constexpr int32_t OverlappingEntriesMsg = 208;
inline constexpr int32_t CanceledNewDiskMsg = 209;

// The text of message Id; empty for a number the table does not hold.
String LoadMessage(int32_t Id);

} // namespace tamarack

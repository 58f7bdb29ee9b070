#pragma once
// Date-time values (days since 1899-12-30) and DOS stamps (local time).

#include <cstdint>
#include <ctime>

#include "platform/Types.h"

namespace tamarack {

// DOS stamp (date in the high word) -> date-time. False when a field is
// out of range (month 0, day 32, hour 24 ...) and the stamp does not convert.
bool DosDateTimeToDateTime(uint32_t Stamp, TDateTime& Result);
// Date-time -> DOS stamp; dates before 1980 give 1980-01-01 00:00:00, dates
// after 2107 the last stamp, 2107-12-31 23:59:58.
uint32_t DateTimeToDosDateTime(TDateTime Value);

// DOS stamp (local time) -> seconds since the epoch, through the zone offset
// at that moment; -1 when it can't.
time_t DosDateTimeToUnixTime(uint32_t Stamp);
// Seconds since the epoch -> local DOS stamp; -1 when outside 1980..2107.
int64_t UnixTimeToDosDateTime(time_t Value);

// The current local date-time.
TDateTime Now();

} // namespace tamarack

/*
 * Converts between date-time values and DOS stamps. A date-time counts days since 1899-12-30, with
 * the time of day as its fraction. A DOS stamp packs year since 1980, month and day in its high
 * word, and hour, minute and two-second units in its low word. The date-time pair goes through day
 * counts since 1970 from the era arithmetic of DaysFromCivil and CivilFromDays, and the Unix-time
 * pair through the C library's local-zone calls.
 */
#include "platform/DateTime.h"

#include <algorithm>
#include <cmath>

namespace tamarack {

namespace {

constexpr double MillisecondsPerDay = 86400000.0;

struct TDosFields {
    int Year, Month, Day, Hour, Minute, Second;
};

// Example: 0x00210000 has date word 0x0021, giving day 1, month 1 and year 0 + 1980, with time 0,
// so 1980-01-01 00:00:00; seconds are stored halved.
TDosFields SplitDosStamp(uint32_t stamp)
{
    return {int(stamp >> 25) + 1980, int((stamp >> 21) & 0x0F), int((stamp >> 16) & 0x1F),
            int((stamp >> 11) & 0x1F), int((stamp >> 5) & 0x3F), int(stamp & 0x1F) * 2};
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValid(const TDosFields& f)
{
    // Month is checked before DaysInMonth indexes its table, and second fields 30 and 31 decode to
    // 60 and 62 and are rejected. The year needs no check, since seven bits reach only 1980..2107.
    return f.Month >= 1 && f.Month <= 12 && f.Day >= 1 && f.Day <= DaysInMonth(f.Year, f.Month)
        && f.Hour < 24 && f.Minute < 60 && f.Second < 60;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // January and February count as months of the previous year, so a leap day ends the counted
    // year. Example: 1970-01-01 gives year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
    // 135080, and 4*146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    // Floors the division for negative day counts so that each era holds 146097 days.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = int(yearOfEra + era * 400 + (month <= 2));
}

// 1899-12-30, day 0 of a date-time, counted from 1970-01-01.
constexpr int64_t DateTimeEpochDays = -25569;

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms)
{
    // 1970-01-01 gives 0 - (-25569) = 25569 days, and noon adds 43200000 / 86400000 = 0.5.
    double days = double(DaysFromCivil(year, month, day) - DateTimeEpochDays);
    return days + (((hour * 60 + minute) * 60 + second) * 1000.0 + ms) / MillisecondsPerDay;
}

} // namespace

bool DosDateTimeToDateTime(uint32_t Stamp, TDateTime& Result)
{
    TDosFields f = SplitDosStamp(Stamp);
    if (!IsValid(f))
        return false;
    Result = EncodeDateTime(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second, 0);
    return true;
}

uint32_t DateTimeToDosDateTime(TDateTime Value)
{
    constexpr uint32_t FirstStamp = (1u << 5 | 1u) << 16;   // 1980-01-01 00:00:00
    constexpr uint32_t LastStamp = (127u << 9 | 12u << 5 | 31u) << 16
        | (23u << 11 | 59u << 5 | 29u);                      // 2107-12-31 23:59:58
    // The whole days count towards the date; the time of day is the fraction's
    // size, also before day 0.
    double wholeDays = std::trunc(Value);
    auto ms = int64_t(std::llround(std::fabs(Value - wholeDays) * MillisecondsPerDay));
    int64_t days = int64_t(wholeDays);
    // A fraction within half a millisecond of a whole day rounds to 86400000 ms and is carried
    // into the next day's midnight rather than giving hour 24.
    if (ms >= int64_t(MillisecondsPerDay)) {
        ms = 0;
        ++days;
    }
    int year, month, day;
    CivilFromDays(days + DateTimeEpochDays, year, month, day);
    if (year < 1980)
        return FirstStamp;
    if (year > 2107)
        return LastStamp;
    int64_t seconds = ms / 1000;
    uint32_t date = uint32_t(day) | uint32_t(month) << 5 | uint32_t(year - 1980) << 9;
    // Example: 45015 s is 12:30:15, stored as hour 12, minute 30 and 15 / 2 = 7 two-second units,
    // which reads back as 12:30:14.
    uint32_t time = uint32_t(seconds % 60 / 2) | uint32_t(seconds / 60 % 60) << 5
        | uint32_t(seconds / 3600) << 11;
    return date << 16 | time;
}

namespace {

// Seconds east of UTC in the local zone at the given moment.
long UtcOffsetAt(time_t Moment)
{
    tm local{};
    // tm_gmtoff is the offset the C library found for that moment; a failed conversion counts as
    // offset 0.
    return localtime_r(&Moment, &local) != nullptr ? local.tm_gmtoff : 0;
}

} // namespace

time_t DosDateTimeToUnixTime(uint32_t Stamp)
{
    TDosFields f = SplitDosStamp(Stamp);
    if (!IsValid(f))
        return -1;
    tm fields{};
    fields.tm_year = f.Year - 1900;
    fields.tm_mon = f.Month - 1;
    fields.tm_mday = f.Day;
    fields.tm_hour = f.Hour;
    fields.tm_min = f.Minute;
    fields.tm_sec = f.Second;
    // The stamp read as UTC, then moved by the zone's offset at that moment;
    // a second look settles stamps near a summer-time change. Unlike
    // mktime, this does not consult the zone file again for every file.
    const time_t asUtc = timegm(&fields);
    time_t result = asUtc - UtcOffsetAt(asUtc);
    const long offsetThen = UtcOffsetAt(result);
    if (asUtc - offsetThen != result)
        result = asUtc - offsetThen;
    return result;
}

int64_t UnixTimeToDosDateTime(time_t Value)
{
    tm local{};
    if (localtime_r(&Value, &local) == nullptr)
        return -1;
    int year = local.tm_year + 1900;
    // The int64_t result keeps -1 apart from every valid 32-bit stamp.
    if (year < 1980 || year > 2107)
        return -1;
    uint32_t date = uint32_t(local.tm_mday) | uint32_t(local.tm_mon + 1) << 5
        | uint32_t(year - 1980) << 9;
    // A leap second (60) is stored as 58 rather than overflowing into the minute.
    uint32_t time = uint32_t(std::min(local.tm_sec, 59) / 2) | uint32_t(local.tm_min) << 5
        | uint32_t(local.tm_hour) << 11;
    return int64_t(date) << 16 | time;
}

TDateTime Now()
{
    timespec now{};
    // Seconds and milliseconds come from one clock reading, so the fraction belongs to the second
    // it is added to.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000));
}

} // namespace tamarack

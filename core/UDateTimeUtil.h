#pragma once
// The date-time value of the engine: days since 30 December 1899 as a double,
// the fraction being the time of day (local time, no zone).
#include <cstdint>
#include <string>

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& value);
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms);
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// The proleptic Gregorian date of a day counted from 1970-01-01 (any sign).
void CivilFromDays(int64_t days, int& year, int& month, int& day);
// EConvertError "Date value out of range" for a value whose milliseconds do
// not fit 64 bits (or that is no number).
TDateTimeParts DecodeDateTime(TDateTime value);

// Current local date and time (millisecond precision).
TDateTime Now();
// Seconds since the epoch (UTC) to local date-time, and back.
TDateTime UnixToLocalDateTime(int64_t seconds, int milliseconds = 0);
// "yyyy-mm-dd hh:mm:ss:zzz" of a value, the time separator always ":".
std::string FormatLogTimestamp(TDateTime value);
// Monotonic milliseconds (for elapsed times; not a date).
double GetTickCountMs();

#include "core/UDateTimeUtil.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "core/USysUtils.h"

namespace {
// Serial dates count days from 1899-12-30 (day 0), the epoch workbooks and
// session values share; this is that day counted from 0001-01-01.
constexpr int64_t kSerialDateEpochDays = 693593;

int64_t DaysFromCivil(int y, int m, int d) {
  // Days before the date counted from 0001-01-01 (proleptic Gregorian).
  static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int64_t yy = y - 1;
  int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + cum[m - 1] + d - 1;
  if (m > 2 && IsLeapYear(y)) ++days;
  return days;
}
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  if (!IsValidDate(year, month, day)) return false;
  value = double(DaysFromCivil(year, month, day) - kSerialDateEpochDays);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 ||
      ms > 999)
    return false;
  value = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v = 0;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  TDateTime v = 0;
  if (!TryEncodeTime(hour, minute, second, ms, v))
    throw EConvertError("Invalid argument to time encode");
  return v;
}

TDateTime EncodeDateTime(const TDateTimeParts& p) {
  TDateTime d = EncodeDate(p.Year, p.Month, p.Day);
  TDateTime t = EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
  return d >= 0 ? d + t : d - t;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  const int64_t z = days + 719468;  // days since 0000-03-01
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts r;
  // The day count is rounded to the nearest millisecond (halves away from
  // zero) before it is split into day and time of day. A value whose
  // millisecond count does not fit 64 bits (a BSON date near the limits,
  // say) has no date here.
  const double msTotal = std::round(std::fabs(value) * 86400000.0);
  if (!(msTotal < 9223372036854775808.0)) throw EConvertError("Date value out of range");
  const int64_t ms = int64_t(msTotal);
  const int64_t dayPart = ms / 86400000;
  const int64_t msOfDay = ms - dayPart * 86400000;
  // Days since 1970-01-01 (25569 days after 1899-12-30); dates before the
  // year 1 come out as the proleptic calendar has them.
  CivilFromDays((value < 0 ? -dayPart : dayPart) - 25569, r.Year, r.Month, r.Day);
  r.Hour = int(msOfDay / 3600000);
  r.Minute = int(msOfDay / 60000 % 60);
  r.Second = int(msOfDay / 1000 % 60);
  r.MilliSecond = int(msOfDay % 1000);
  return r;
}

TDateTime UnixToLocalDateTime(int64_t seconds, int milliseconds) {
  time_t t = time_t(seconds);
  struct tm lt {};
  localtime_r(&t, &lt);
  TDateTime d = 0, tm = 0;
  TryEncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, d);
  TryEncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec > 59 ? 59 : lt.tm_sec, milliseconds, tm);
  return d + tm;
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  int64_t sec = ms / 1000;
  int rest = int(ms % 1000);
  if (rest < 0) {
    rest += 1000;
    --sec;
  }
  return UnixToLocalDateTime(sec, rest);
}

std::string FormatLogTimestamp(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  return Format("%04d-%02d-%02d %02d:%02d:%02d:%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second, p.MilliSecond);
}

double GetTickCountMs() {
  using namespace std::chrono;
  return double(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

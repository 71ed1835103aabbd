#include "core/UDateTimeUtil.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "core/USysUtils.h"

namespace {
// Days from 0001-01-01 (day 0) to 1899-12-30.
constexpr int64_t kDelphiEpochDays = 693593;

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
  value = double(DaysFromCivil(year, month, day) - kDelphiEpochDays);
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

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts r;
  // Milliseconds since the epoch, rounded, as the run-time library does.
  double msTotal = std::round(std::fabs(value) * 86400000.0);
  int64_t dayPart = int64_t(msTotal / 86400000.0);
  int64_t msOfDay = int64_t(msTotal) - dayPart * 86400000;
  int64_t days = value < 0 ? -dayPart : dayPart;
  days += kDelphiEpochDays;  // days since 0001-01-01
  // Civil from days (0001-01-01 = day 0).
  int64_t n = days;
  int64_t y400 = n / 146097;
  n %= 146097;
  int64_t y100 = n / 36524;
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  int64_t y4 = n / 1461;
  n %= 1461;
  int64_t y1 = n / 365;
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  int year = int(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  int month = 1;
  while (n >= DaysInMonth(year, month)) {
    n -= DaysInMonth(year, month);
    ++month;
  }
  r.Year = year;
  r.Month = month;
  r.Day = int(n) + 1;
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

#pragma once
// Conversion helpers: elapsed and remaining time texts, date tags of output
// file names, the date notations of MongoDB-flavoured JSON, numeric field
// types and database provider names.
#include <string>
#include <string_view>

#include "core/UDateTimeUtil.h"
#include "core/UFieldType.h"

// "hh:mm:ss" (two digits at least, hours unbounded); the seconds are rounded
// half to even and carried into minutes and hours (59,600 ms is 00:01:00).
std::string FormatElapsedTime(double milliseconds);
// elapsed / (done / total) - elapsed; 0 when done or total is 0.
double EstimateRemainingTime(double done, double total, double elapsedMilliseconds);
// Replaces #yyyy#, #mm#, #dd#, #hh#, #mi#, #ss# (any case) with the current
// local date and time; a name without "#" is returned unchanged.
std::string ExpandFileNameDateTags(std::string_view fileName);
std::string ExpandFileNameDateTags(std::string_view fileName, TDateTime now);
// "2018, 3, 5" -> that date at midnight. EConvertError for a piece that is not
// a number or an impossible date.
TDateTime DateArgsToDateTime(std::string_view text);
// ISODate("2018-03-05T14:07:09.123Z") -> that local date and time (a zone
// offset or Z is not applied). EConvertError for a date piece that is not a
// number or an impossible date.
TDateTime ISODateToDateTime(std::string_view text);
bool IsNumericFieldType(TFieldType type);
// "Postgres", "MsSql", "Mysql", "Sqlite", "DBF", or the text unchanged.
std::string NormalizeDBProviderName(std::string_view provider);
// "U" + name + suffix + ".T" + name + suffix.
std::string GetDBHelperClassName(std::string_view provider, std::string_view suffix);

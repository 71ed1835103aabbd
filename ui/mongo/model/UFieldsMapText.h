#pragma once
// The fields-map text: a column-to-field map on one line. Items are joined by
// "|", each of five fields joined by "#": include ("-1"/"0"), source column,
// destination field, format, flag ("-1"/"0"). A "%", "#" or "|" inside a
// name or format is written "%25", "%23", "%7C", so that no name shifts the
// fields after it. Also the comma-separated list text in which session files
// keep lists of names.
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"
#include "core/UStringList.h"
#include "core/UStringUtil.h"  // EscapeMapName, UnescapeMapName

BRINDLECAST_DECLARE_EXCEPTION(EFieldsMapError, Exception);

struct TFieldsMapItem {
  bool Include = false;
  std::string Source;
  std::string Dest;
  std::string Format;
  bool Flag = false;
};

// Reads a map text. An item with fewer than three fields, or an include or
// flag that is not a boolean text, raises EFieldsMapError naming the item.
// The empty (or blank) text is a map of no rows. Names keep their blanks;
// blanks around the include and flag texts do not count.
std::vector<TFieldsMapItem> FieldsMapFromText(std::string_view text);
// Five fields per item, booleans "-1"/"0"; no items give the empty text.
std::string FieldsMapToText(const std::vector<TFieldsMapItem>& items);

// A number other than 0, or True (any case), is true; 0 or False (any case)
// is false; anything else raises EFieldsMapError.
bool FieldsMapBool(std::string_view text);

// Names joined by ",", a name enclosed in double quotes (inner quotes
// doubled) when it holds a blank, a control character, a comma or a double
// quote.
std::string ToCommaText(const TStringList& list);
// The reverse: commas and, outside quotes, blanks and control characters
// separate names; a doubled quote inside a quoted name stands for one.
TStringList FromCommaText(std::string_view text);
// True when the text is a list as ToCommaText writes it (ToCommaText of
// FromCommaText gives the text back).
bool IsCommaText(std::string_view text);

// name=value lines, named after files: the value of the first line whose
// name equals `name` exactly (DATA.csv and data.csv are two files); empty
// when there is none.
std::string ValueOfName(const TStringList& lines, std::string_view name);
// Replaces the first line named exactly `name` or appends one.
void SetValueOfName(TStringList& lines, std::string_view name, std::string_view value);

/*
 * Recognises date texts by trying a fixed list of shapes in order. Each shape is spelled in a
 * small pattern language; BuildRow expands it into an anchored regular expression with a role for
 * each capture group, and TCompiledTable compiles the results and then links related rows. Lookups
 * reach that table through Table(), so the first one pays for the compiling. Detection normalises
 * the text once and takes the first row that matches, while MatchDateFormatRow takes the text as
 * given and can also report group offsets. A row's index is its place in the list, shared by the
 * rows, the compiled codes and the links.
 */
#include "core/UDateFormatDetector.h"

// Must come before pcre2.h, which needs it to map the generic names to the 8-bit functions. Match
// offsets are therefore bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/UException.h"

namespace {

// Roles needs one entry for each capture group in Regex, in order. BuildRow joins these lists and
// group g is later read with role g - 1, so a group without a role would shift the ones after it.
// That is why GMT and UTC, which capture but carry no date part, hold R::None, and why DY, which
// does not capture, has an empty list.
struct TFragment {
  const char* Name;
  const char* Regex;
  // Roles of the capture groups the fragment holds, in order.
  std::vector<TDatePartRole> Roles;
};

using R = TDatePartRole;

// The building blocks of the expressions, by the names the shape table uses.
const std::vector<TFragment>& Fragments() {
  static const std::vector<TFragment> fragments = {
      {"Y4", "(\\d{4})", {R::Year4}},
      {"Y2", "(\\d{2})", {R::Year2}},
      // Two fraction digits: the same text as Y2, read as hundredths.
      {"F2", "(\\d{2})", {R::Fraction}},
      {"MO", "(1[0-2]|0?[0-9])", {R::Month}},
      {"MO2", "(1[0-2]|0[0-9])", {R::Month}},
      {"MW", "([^\\d\\s\\-\\\\]*)", {R::MonthWord}},
      {"DD", "([1|2][0-9]|3[0-1]|0?[0-9])", {R::Day}},
      {"DD2", "([1|2][0-9]|3[0-1]|0[0-9])", {R::Day}},
      {"HH", "(2[0-4]|1[0-9]|0?[0-9])", {R::Hour}},
      {"MI", "([0-5]?[0-9])", {R::Minute}},
      {"SS", "(0?[0-9]|[1-5][0-9])", {R::Second}},
      {"F1", "(\\d)", {R::Fraction}},
      {"F3", "(\\d{3})", {R::Fraction}},
      {"F6", "(\\d{6})", {R::Fraction}},
      {"F7", "(\\d{7})", {R::Fraction}},
      {"F9", "(\\d{9})", {R::Fraction}},
      {"AP", "([^\\d\\s]*)", {R::Meridiem}},
      {"TZ", "[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?", {R::ZoneHour, R::ZoneMinute}},
      {"B", "\\s+", {}},
      {"DY", "\\w{3}", {}},
      {"GMT", "(GMT)", {R::None}},
      {"UTC", "(UTC)", {R::None}},
      {"ANY", ".", {}},
  };
  return fragments;
}

// One line of the shape table, expanded by BuildRow. For example "{Y4}'-'{MO2}" becomes
// "^(\d{4})-(1[0-2]|0[0-9])$" with the roles Year4 and Month. Mask is more than a label: the links
// between rows are found by comparing masks, so rewording one can break them.
struct TShape {
  const char* Mask;
  // Fragments as {NAME}, literal characters in single quotes; a pattern
  // starting with "^" is the whole expression.
  const char* Pattern;
  TDateRowKind Kind;
};

constexpr TDateRowKind P = TDateRowKind::Parts;

// Tried in this order; the first match wins.
const TShape kShapes[] = {
    {"dd/mon/yyyy:hh24:mi:ss TZR", "{DD}'/'{MW}'/'{Y4}':'{HH}':'{MI}':'{SS}{B}{TZ}", P},
    {"mon dd yyyy hh:miAM", "{MW}{B}{DD}{B}{Y4}{B}{HH}':'{MI}{AP}", P},
    {"mm/dd/yyyy", "{MO}'/'{DD}'/'{Y4}", P},
    {"yyyy.mm.dd", "{Y4}'.'{MO}'.'{DD}", P},
    {"dd/mm/yyyy", "{DD}'/'{MO}'/'{Y4}", P},
    {"dd.mm.yyyy", "{DD}'.'{MO}'.'{Y4}", P},
    {"dd-mm-yyyy", "{DD}'-'{MO}'-'{Y4}", P},
    {"dd mon yyyy", "{DD}{B}{MW}{B}{Y4}", P},
    {"mon dd, yyyy", "{MW}{B}{DD}','{B}{Y4}", P},
    {"hh24:mi:ss", "{HH}':'{MI}':'{SS}", P},
    {"mon dd yyyy hh:mi:ss:fffAM", "{MW}{B}{DD}{B}{Y4}{B}{HH}':'{MI}':'{SS}':'{F3}{AP}", P},
    {"mm-dd-yyyy", "{MO}'-'{DD}'-'{Y4}", P},
    {"yyyy/mm/dd", "{Y4}'/'{MO}'/'{DD}", P},
    {"yyyymmdd", "{Y4}{MO2}{DD2}", P},
    {"yyyymmddhh24miss", "{Y4}{MO2}{DD2}{HH}{MI}{SS}", P},
    {"dd mon yyyy hh24:mi:ss:fff", "{DD}{B}{MW}{B}{Y4}{B}{HH}':'{MI}':'{SS}':'{F3}", P},
    {"hh24:mi:ss:fff", "{HH}':'{MI}':'{SS}':'{F3}", P},
    {"hh24:mi:ss AM", "{HH}':'{MI}':'{SS}{B}{AP}", P},
    {"yyyy-mm-dd hh24:mi:ss", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}", P},
    {"yyyy-mm-dd hh24:mi", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}", P},
    {"yyyymmdd hh24:mi:ss", "{Y4}{MO2}{DD2}{B}{HH}':'{MI}':'{SS}", P},
    {"yyyy-mm-dd hh24:mi:ss.f", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'.'{F1}", P},
    {"yyyy-mm-dd hh24:mi:ss.ff", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'.'{F2}", P},
    {"yyyy-mm-dd hh24:mi:ss.fff", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'.'{F3}", P},
    {"yyyy-mm-ddThh24:mi:ss.fff", "{Y4}'-'{MO}'-'{DD}'T'{HH}':'{MI}':'{SS}'.'{F3}", P},
    {"yyyy.mm.dd hh24:mi:ss.fff", "{Y4}{ANY}{MO}{ANY}{DD}{B}{HH}':'{MI}':'{SS}'.'{F3}", P},
    {"yyyy mm dd hh24:mi:ss", "{Y4}{B}{MO}{B}{DD}{B}{HH}':'{MI}':'{SS}", P},
    {"mm/dd/yy", "{MO}'/'{DD}'/'{Y2}", P},
    {"yy.mm.dd", "{Y2}'.'{MO}'.'{DD}", P},
    {"dd/mm/yy", "{DD}'/'{MO}'/'{Y2}", P},
    {"dd.mm.yy", "{DD}'.'{MO}'.'{Y2}", P},
    {"dd-mm-yy", "{DD}'-'{MO}'-'{Y2}", P},
    {"dd mon yy", "{DD}{B}{MW}{B}{Y2}", P},
    {"mon dd, yy", "{MW}{B}{DD}','{B}{Y2}", P},
    {"mm-dd-yy", "{MO}'-'{DD}'-'{Y2}", P},
    {"yy/mm/dd", "{Y2}'/'{MO}'/'{DD}", P},
    {"yymmdd", "{Y2}{MO2}{DD2}", P},
    {"yyyymm", "{Y4}{MO2}", P},
    {"yyyy-mm", "{Y4}'-'{MO2}", P},
    {"mm/dd/yy hh:mi:ss AM", "{MO}'/'{DD}'/'{Y2}{B}{HH}':'{MI}':'{SS}{B}{AP}", P},
    {"yyyy-mm-dd", "{Y4}'-'{MO}'-'{DD}", P},
    {"dd/mm/yyyy hh24:mi:ss", "{DD}'/'{MO}'/'{Y4}{B}{HH}':'{MI}':'{SS}", P},
    {"mm.dd.yyyy hh24.mi.ss", "{MO}'.'{DD}'.'{Y4}{B}{HH}'.'{MI}'.'{SS}", P},
    {"yyyy/mm/dd hh24:mi", "{Y4}'/'{MO}'/'{DD}{B}{HH}':'{MI}", P},
    {"dd/mm/yyyy hh24:mi", "{DD}'/'{MO}'/'{Y4}{B}{HH}':'{MI}", P},
    {"dd-mon-yy", "{DD}'-'{MW}'-'{Y2}", P},
    {"yyyy/mm/dd AM hh:mi:ss", "{Y4}'/'{MO}'/'{DD}{B}{AP}{B}{HH}':'{MI}':'{SS}", P},
    {"yyyy-mm-dd AM hh:mi:ss", "{Y4}'-'{MO}'-'{DD}{B}{AP}{B}{HH}':'{MI}':'{SS}", P},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", "{Y4}'-'{MO}'-'{DD}'-'{HH}'.'{MI}'.'{SS}'.'{F6}", P},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'.'{F6}", P},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'.'{F7}", P},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'.'{F9}", P},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'.'{F7}{B}{TZ}", P},
    {"yyyy-mm-dd hh24:mi:ss.ffffffTZR", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'.'{F6}{TZ}", P},
    {"dy, dd mon yyyy", "{DY}','{B}{DD}{B}{MW}{B}{Y4}", P},
    {"dy, dd mon yyyy hh24:mi:ss TZR", "{DY}','{B}{DD}{B}{MW}{B}{Y4}{B}{HH}':'{MI}':'{SS}{B}{TZ}", P},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR", "{DY}{B}{MW}{B}{DD}{B}{Y4}{B}{HH}':'{MI}':'{SS}{B}{GMT}{TZ}", P},
    {"dy mon dd hh24:mi:ss TZR yyyy", "{DY}{B}{MW}{B}{DD}{B}{HH}':'{MI}':'{SS}{B}{TZ}{B}{Y4}", P},
    {"ISODate", "^ISODATE", TDateRowKind::NoValue},
    {"yyyy-mm-dd hh24:mi:ssTZR", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}{TZ}", P},
    {"yyyy-mm-dd hh24:mi:ssZ", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}'Z'", P},
    {"yyyy-mm-ddThh24:mi:ssZ", "{Y4}'-'{MO}'-'{DD}'T'{HH}':'{MI}':'{SS}'Z'", P},
    {"yyyy-mm-ddThh24:mi:ss.fffZ", "{Y4}'-'{MO}'-'{DD}'T'{HH}':'{MI}':'{SS}'.'{F3}'Z'", P},
    {"yyyy-mm-ddThh24:mi:ss.ffffffZ", "{Y4}'-'{MO}'-'{DD}'T'{HH}':'{MI}':'{SS}'.'{F6}'Z'", P},
    {"yyyy-mm-ddThh24:mi:ss.ffffff", "{Y4}'-'{MO}'-'{DD}'T'{HH}':'{MI}':'{SS}'.'{F6}", P},
    {"yyyy-mm-ddThh24:mi:ss", "{Y4}'-'{MO}'-'{DD}'T'{HH}':'{MI}':'{SS}", P},
    {"yyyy-mm-ddThh24:mi:ssTZR", "{Y4}'-'{MO}'-'{DD}'T'{HH}':'{MI}':'{SS}{TZ}", P},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR", "{Y4}'-'{MO}'-'{DD}'T'{HH}':'{MI}':'{SS}'.'{F3}{TZ}", P},
    {"dd.mm.yyyy.", "{DD}'.'{MO}'.'{Y4}'.'", P},
    {"dd.mm.yyyy. hh24:mi:ss", "{DD}'.'{MO}'.'{Y4}'.'{B}{HH}':'{MI}':'{SS}", P},
    {"dd.mm.yyyy hh24:mi:ss", "{DD}'.'{MO}'.'{Y4}{B}{HH}':'{MI}':'{SS}", P},
    {"yyyy/mm/dd hh24:mi:ss", "{Y4}'/'{MO}'/'{DD}{B}{HH}':'{MI}':'{SS}", P},
    {"mm/dd/yy hh24:mi:ss", "{MO}'/'{DD}'/'{Y2}{B}{HH}':'{MI}':'{SS}", P},
    // Named day-first, read year-first (the expression decides).
    {"dd-mm-yy hh24:mi", "{Y2}'-'{MO}'-'{DD}{B}{HH}':'{MI}", P},
    {"mm/dd/yyyy hh:mi:ss AM", "{MO}'/'{DD}'/'{Y4}{B}{HH}':'{MI}':'{SS}{B}{AP}", P},
    {"dd/mm/yyyy hh:mi:ss AM", "{DD}'/'{MO}'/'{Y4}{B}{HH}':'{MI}':'{SS}{B}{AP}", P},
    {"mm/dd/yy hh:mi AM", "{MO}'/'{DD}'/'{Y2}{B}{HH}':'{MI}{B}{AP}", P},
    {"dd/mm/yyyy hh24.mi", "{DD}'/'{MO}'/'{Y4}{B}{HH}'.'{MI}", P},
    {"yyyy_mm_dd_hh24:mi:ss", "{Y4}'_'{MO}'_'{DD}'_'{HH}':'{MI}':'{SS}", P},
    {"yyyy_mm_dd hh24:mi:ss", "{Y4}'_'{MO}'_'{DD}{B}{HH}':'{MI}':'{SS}", P},
    {"yyyy_mm_dd hh24_mi_ss", "{Y4}'_'{MO}'_'{DD}{B}{HH}'_'{MI}'_'{SS}", P},
    {"yyyy:mm:dd", "{Y4}':'{MO}':'{DD}", P},
    {"yyyy:mm:dd hh24:mi:ss", "{Y4}':'{MO}':'{DD}{B}{HH}':'{MI}':'{SS}", P},
    {"yyyy:mm:dd hh24:mi:ssTZR", "{Y4}':'{MO}':'{DD}{B}{HH}':'{MI}':'{SS}{TZ}", P},
    {"yyyy-mm-dd hh24:mi:ss UTC", "{Y4}'-'{MO}'-'{DD}{B}{HH}':'{MI}':'{SS}{B}{UTC}", P},
    {"Excel Time", "^0\\.(\\d*)$", TDateRowKind::ExcelSerial},
    {"Excel Date", "^(\\d{1,5})$", TDateRowKind::ExcelSerial},
    {"Excel DateTime", "^(\\d{1,5})\\.(\\d*)$", TDateRowKind::ExcelSerial},
};

// The parenthesised parts of an expression: each "(" up to the next ")"
// with no "(" between.
std::vector<std::string> ParenthesisedParts(const std::string& expr) {
  // The scan does not know escapes or nesting, so the number of parts equals the number of capture
  // groups only while groups stay flat and no literal parenthesis appears. BuildRow relies on that
  // count for whole expressions.
  std::vector<std::string> parts;
  size_t i = 0;
  while ((i = expr.find('(', i)) != std::string::npos) {
    size_t j = i + 1;
    while (j < expr.size() && expr[j] != '(' && expr[j] != ')') ++j;
    if (j < expr.size() && expr[j] == ')') {
      parts.push_back(expr.substr(i, j - i + 1));
      i = j + 1;
    } else {
      // Stopped at an inner "(" or at the end of the text. Searching again from j drops the outer
      // parenthesis and starts at the inner one: "((a)b)" gives just "(a)".
      i = j;
    }
  }
  return parts;
}

// Throws std::logic_error for an unknown fragment name or a stray character. As the table is built
// on demand, a mistake in a shape shows up at the first lookup, not at compile time.
TDateFormatRow BuildRow(const TShape& shape) {
  TDateFormatRow row;
  row.Mask = shape.Mask;
  row.Kind = shape.Kind;
  std::string pattern = shape.Pattern;
  if (!pattern.empty() && pattern[0] == '^') {
    row.Expression = pattern;
    // Whole expressions carry no part roles.
    size_t groups = ParenthesisedParts(pattern).size();
    // The groups still need entries, because MatchDateFormatRow reports as many groups as there
    // are roles: "^(\d{1,5})\.(\d*)$" gets two.
    row.GroupRoles.assign(groups, R::None);
  } else {
    std::string expr = "^";
    size_t i = 0;
    while (i < pattern.size()) {
      char c = pattern[i];
      if (c == '{') {
        size_t close = pattern.find('}', i);
        std::string name = pattern.substr(i + 1, close - i - 1);
        const TFragment* found = nullptr;
        for (const TFragment& f : Fragments())
          if (name == f.Name) found = &f;
        if (!found) throw std::logic_error("unknown date fragment " + name);
        expr += found->Regex;
        row.GroupRoles.insert(row.GroupRoles.end(), found->Roles.begin(), found->Roles.end());
        i = close + 1;
      } else if (c == '\'') {
        char lit = pattern[i + 1];
        // A literal that is special in a regular expression has to be escaped: '.' becomes "\.",
        // otherwise "yyyy.mm.dd" would accept any separator.
        if (std::strchr(".^$|()[]{}*+?\\", lit)) expr += '\\';
        expr += lit;
        // A literal is three characters long: quote, character, quote.
        i += 3;
      } else {
        throw std::logic_error(std::string("bad date pattern ") + shape.Pattern);
      }
    }
    expr += '$';
    row.Expression = expr;
  }
  row.GroupTexts = ParenthesisedParts(row.Expression);
  return row;
}

// Rows and Codes run in parallel: Codes[i] is the compiled Expression of Rows[i]. The object owns
// the codes and frees them in its destructor.
struct TCompiledTable {
  std::vector<TDateFormatRow> Rows;
  std::vector<pcre2_code*> Codes;

  TCompiledTable() {
    for (const TShape& shape : kShapes) {
      Rows.push_back(BuildRow(shape));
      int err = 0;
      PCRE2_SIZE offset = 0;
      // This reference lasts only until the next push_back into Rows, so it must not be kept
      // beyond this iteration.
      const std::string& expr = Rows.back().Expression;
      // No options are set, so matching is case-sensitive. Literals such as 'T' and 'Z' fit
      // because NormalizeDateText has upper-cased the text.
      pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expr.data()), expr.size(), 0,
                                       &err, &offset, nullptr);
      if (!code) throw std::logic_error("date expression does not compile: " + expr);
      // The result can be ignored: without JIT code pcre2_match falls back to its interpreter.
      pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // optional speed-up
      Codes.push_back(code);
    }
    // The links need a second pass because they may point forward: "hh24:mi:ss" stands before its
    // relative "hh24:mi:ss:fff".
    for (TDateFormatRow& row : Rows) row.PlainRow = PlainRowOf(row.Mask);
    for (size_t i = 0; i < Rows.size(); ++i) {
      if (Rows[i].Kind != TDateRowKind::Parts) continue;
      // Rows are kin when their masks are equal once the fraction is cut, so the relation is
      // mutual. "yyyy-mm-dd hh24:mi:ss" is linked to six others, from ".f" to ".fffffffff".
      const std::string whole = WholeSecondsMask(Rows[i].Mask);
      for (size_t k = 0; k < Rows.size(); ++k)
        if (k != i && Rows[k].Kind == TDateRowKind::Parts && WholeSecondsMask(Rows[k].Mask) == whole)
          Rows[i].FractionKin.push_back(int(k));
    }
  }
  // "yyyy-mm-ddThh24:mi:ss.fffZ" -> "yyyy-mm-ddThh24:mi:ssZ": the mask
  // without the fraction of its seconds (".f" to ".fffffffff", or ":fff").
  static std::string WholeSecondsMask(const std::string& mask) {
    const size_t ss = mask.find("ss");
    if (ss == std::string::npos) return mask;
    const size_t mark = ss + 2;
    size_t end = mark + 1;
    while (end < mask.size() && mask[end] == 'f') ++end;
    // Nothing is cut when the mask ends at the seconds, when another character follows them, as
    // the blank in "ss TZR", or when no "f" comes after the mark.
    if (mark >= mask.size() || (mask[mark] != '.' && mask[mark] != ':') || end == mark + 1) return mask;
    return mask.substr(0, mark) + mask.substr(end);
  }
  // "yyyy-mm-dd hh24:mi:ssTZR" -> the row of "yyyy-mm-dd hh24:mi:ss".
  int PlainRowOf(const std::string& mask) const {
    const size_t zone = mask.find("TZR");
    if (zone == std::string::npos) return -1;
    std::string plain = mask.substr(0, zone) + mask.substr(zone + 3);
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    for (size_t i = 0; i < Rows.size(); ++i)
      if (Rows[i].Mask == plain) return int(i);
    return -1;
  }
  ~TCompiledTable() {
    for (pcre2_code* c : Codes) pcre2_code_free(c);
  }
};

// A function-local static is initialised once even when several threads arrive together. If the
// constructor throws, the next call tries again.
const TCompiledTable& Table() {
  static const TCompiledTable table;
  return table;
}

// Scratch space for a match, written by each pcre2_match call. Compiled codes can be shared
// between threads but this cannot, so each thread owns one and frees it on exit.
struct TMatchData {
  // Room for 32 offset pairs: the whole match and up to 31 groups. The longest shapes use nine
  // groups.
  pcre2_match_data* Data = pcre2_match_data_create(32, nullptr);
  ~TMatchData() { pcre2_match_data_free(Data); }
};

pcre2_match_data* ThreadMatchData() {
  thread_local TMatchData data;
  return data.Data;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// A text that starts with the quote and has a closing one after it becomes
// the text between them (doubled quotes inside stand for one).
std::string DequoteWith(const std::string& t, char q) {
  // Other texts come back unchanged. Whatever follows the closing quote is dropped, so 'A' B gives
  // A, while a text whose quote is never closed keeps its opening quote.
  if (t.empty() || t[0] != q) return t;
  std::string inner;
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i] == q) {
      if (i + 1 < t.size() && t[i + 1] == q) {
        inner += q;
        ++i;
      } else {
        return inner;
      }
    } else {
      inner += t[i];
    }
  }
  return t;  // no closing quote
}

}  // namespace

const std::vector<TDateFormatRow>& DateFormatRows() { return Table().Rows; }

int FindDateFormatRow(std::string_view mask) {
  const auto& rows = DateFormatRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& m = rows[i].Mask;
    if (m.size() != mask.size()) continue;
    bool same = true;
    for (size_t k = 0; k < m.size() && same; ++k) same = UpperAscii(m[k]) == UpperAscii(mask[k]);
    if (same) return int(i);
  }
  return -1;
}

// The row is used as an index without a check, so callers must rule out the -1 of
// FindDateFormatRow first. Offsets refer to the text passed in. The match may be null when only
// the answer matters, and is left untouched on failure.
bool MatchDateFormatRow(int row, std::string_view text, TDateMatch* match) {
  const TCompiledTable& table = Table();
  pcre2_match_data* md = ThreadMatchData();
  int rc = pcre2_match(table.Codes[row], reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                       md, nullptr);
  // Negative codes cover both "no match" and matching errors; both count as not fitting.
  if (rc < 0) return false;
  if (match) {
    match->Row = row;
    match->Groups.clear();
    uint32_t pairs = pcre2_get_ovector_count(md);
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    size_t groups = table.Rows[row].GroupRoles.size();
    for (size_t g = 1; g <= groups; ++g) {
      // An optional group that took no part is unset: for the zone "+02" the hours are captured
      // and the minutes become (-1, -1). The placeholder keeps Groups in step with GroupRoles.
      if (g < pairs && ov[2 * g] != PCRE2_UNSET)
        match->Groups.emplace_back(long(ov[2 * g]), long(ov[2 * g + 1]));
      else
        match->Groups.emplace_back(-1, -1);
    }
  }
  return true;
}

std::string NormalizeDateText(std::string_view value) {
  size_t b = 0, e = value.size();
  while (b < e && static_cast<unsigned char>(value[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(value[e - 1]) <= 0x20) --e;
  std::string t(value.substr(b, e - b));
  for (char& c : t) c = UpperAscii(c);
  // Double quotes go first, so "'x'" loses both pairs, while '"x"' loses just the single ones.
  // Blanks inside the quotes stay, as trimming is already done.
  t = DequoteWith(t, '"');
  t = DequoteWith(t, '\'');
  return t;
}

// The table is compiled by the first detection, not by every detector made.
TDateFormatDetector::TDateFormatDetector() = default;

int TDateFormatDetector::DetectRow(std::string_view value) const {
  std::string t = NormalizeDateText(value);
  const auto& rows = DateFormatRows();
  // Order settles ambiguous texts: "01/02/2024" is taken as mm/dd/yyyy, and "13/02/2024" reaches
  // dd/mm/yyyy because 13 is no month. Plain rows must also stay ahead of their TZR versions,
  // whose unsigned offset could swallow the last digit of the seconds.
  for (size_t i = 0; i < rows.size(); ++i)
    if (MatchDateFormatRow(int(i), t, nullptr)) return int(i);
  return -1;
}

std::string TDateFormatDetector::Detect(std::string_view value) const {
  int row = DetectRow(value);
  return row < 0 ? std::string(CannotDetect) : DateFormatRows()[row].Mask;
}

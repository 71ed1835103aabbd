// Loading XLS workbooks record by record into the workbook model: every
// fixture of tests/excel/fixtures/biff/ against the cells its script says it
// must produce, then the loader's hooks, encryption with a password handler,
// warnings, the direct read and the small layout cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "excel/xls/BIFF5.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/model/XLSCellMMU5.h"
#include "excel/xls/XLSReadII5.h"
#include "excel/model/Xw12DataWorkbook5.h"
#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/model/Xw12Manager5.h"
#include "excel/model/Xw12Utils5.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

fs::path FixtureDir() { return testsupport::SourceDir() / "tests/excel/fixtures/biff"; }
std::string Fixture(const std::string& name) { return (FixtureDir() / name).string(); }

// A model as the workbook component builds it, with warnings kept.
struct Model {
  // The manager is given the addresses of the error list and the factory, so both are declared
  // before it: they are built first and destroyed last.
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  TXw12Manager manager{&factory, &errors};
  Model() {
    // Messages must be kept in the list before any load starts, because Warnings reads them from
    // there afterwards.
    errors.SaveToList = true;
    manager.CreateModel();
  }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& [text, number] : errors.Messages())
      if (number == TXLSErrorManager::XLSLoadWarning) out.push_back(text);
    return out;
  }
};

// Loads a file; the failure message, or empty.
std::string Load(TBIFF5& biff, const std::string& path) {
  // Exceptions become text so that a test can compare the outcome directly. As an empty result
  // means success, an exception without a message is given a substitute text; otherwise such a
  // failure would look like a good load.
  biff.SetFileName(path);
  try {
    biff.LoadFromFile();
  } catch (const Exception& e) {
    return e.Message().empty() ? "(empty message)" : e.Message();
  }
  return {};
}

// Empty fields are kept, so a line with n tabs gives n + 1 fields. A cell line with an empty value
// thus still has its eight fields, and ReadExpectation relies on that count.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Seventeen significant digits are enough to tell any two different doubles apart, so no
// difference between values is rounded away. The longest such text has 24 characters and fits the
// buffer.
std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// One cell as the expectation files write it: type, value, format id, text.
struct TCellText {
  // In an expectation file "*" in either format field means that the field is not compared. On the
  // model's side, a cell without a number format gets id -1 and the text "?".
  std::string Type, Value, FmtId, FmtText;
};

// Collects the cells of all sheets under the key sheet, row, column, joined by tabs. The map sorts
// these keys as text, which puts row 10 before row 2; a caller that needs the order of the walk
// passes a list for it.
std::map<std::string, TCellText> ModelCells(const TXw12Manager& m, std::vector<std::string>* order = nullptr) {
  std::map<std::string, TCellText> out;
  for (int s = 0; s < m.Worksheets->Count(); ++s) {
    TXLSCellMMU& cells = *m.Worksheets->GetItems(s)->Cells;
    // BeginIterate and NextRow tell whether there is a row to visit. NextCell has to be called
    // before the first cell of a row is read, as it both steps forward and reports the end.
    for (bool row = cells.BeginIterate(0); row; row = cells.NextRow())
      while (cells.NextCell()) {
        const TXLSCellRef& ref = cells.IterCell();
        TCellText c;
        // Results of formulas get their own type names with a leading f, so a formula cell never
        // passes for a plain cell with the same value.
        switch (TXLSCellMMU::CellType(ref.Code)) {
          case xctBlank: c.Type = "blank"; break;
          case xctFloat: c.Type = "float", c.Value = Num(TXLSCellMMU::GetFloat(ref)); break;
          case xctString: c.Type = "string", c.Value = std::string(cells.GetString(ref)); break;
          case xctBoolean: c.Type = "bool", c.Value = TXLSCellMMU::GetBoolean(ref) ? "1" : "0"; break;
          case xctError: c.Type = "error", c.Value = Xw12ErrorTexts[TXLSCellMMU::GetError(ref)]; break;
          case xctFloatFormula: c.Type = "ffloat", c.Value = Num(TXLSCellMMU::GetFormulaFloat(ref)); break;
          case xctStringFormula: c.Type = "fstring", c.Value = std::string(TXLSCellMMU::GetFormulaString(ref)); break;
          case xctBooleanFormula: c.Type = "fbool", c.Value = TXLSCellMMU::GetFormulaBoolean(ref) ? "1" : "0"; break;
          case xctErrorFormula: c.Type = "ferror", c.Value = Xw12ErrorTexts[TXLSCellMMU::GetFormulaError(ref)]; break;
          default: c.Type = "?"; break;
        }
        // The cell holds only an index into the list of cell formats; the number format is reached
        // through that entry and may be null.
        const TXw12XF* xf = m.StyleSheet->CellXFs->GetItems(TXLSCellMMU::GetXF(ref));
        c.FmtId = std::to_string(xf->NumFmt ? xf->NumFmt->Index : -1);
        c.FmtText = xf->NumFmt ? xf->NumFmt->FormatString : "?";
        const std::string key = std::to_string(s) + "\t" + std::to_string(cells.IterRow()) + "\t" +
                                std::to_string(cells.IterCol());
        out[key] = c;
        if (order) order->push_back(key);
      }
  }
  return out;
}

struct TExpectation {
  // These hold the whole split line with its keyword at index 0, so the sheet index is at [1] and
  // the data follows from [2].
  std::vector<std::vector<std::string>> Sheets, Dims;
  std::map<std::string, TCellText> Cells;
  std::vector<std::string> CellOrder;
  std::vector<std::string> Errors, Warns;
  // -1 means that the file has no date1904 line, and the date system is then not checked.
  int Date1904 = -1;
};

TExpectation ReadExpectation(const fs::path& path) {
  TExpectation e;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // The first field decides what the line is. Lines with an unknown keyword are passed over, and
    // so are cell lines without exactly eight fields.
    const std::vector<std::string> f = Split(line);
    if (f[0] == "sheet") e.Sheets.push_back(f);
    else if (f[0] == "dim") e.Dims.push_back(f);
    else if (f[0] == "date1904") e.Date1904 = std::stoi(f[1]);
    else if (f[0] == "error") e.Errors.push_back(f[1]);
    else if (f[0] == "warn") e.Warns.push_back(f[1]);
    else if (f[0] == "cell" && f.size() == 8) {
      // The key has to be built exactly as in ModelCells, since the two maps are compared key by
      // key.
      const std::string key = f[1] + "\t" + f[2] + "\t" + f[3];
      e.Cells[key] = TCellText{f[4], f[5], f[6], f[7]};
      // The map loses the order of the lines, so the keys are also kept in a list, which the
      // direct-read test starts from.
      e.CellOrder.push_back(key);
    }
  }
  return e;
}

bool SameValue(const TCellText& want, const TCellText& got) {
  if (want.Type != got.Type) return false;
  // Numbers are compared as doubles, so the expectation file may write 1 or 1.0 for the same
  // value.
  if (want.Type == "float" || want.Type == "ffloat") return std::strtod(want.Value.c_str(), nullptr) == std::strtod(got.Value.c_str(), nullptr);
  return want.Value == got.Value;
}

std::vector<std::string> ExpectationFiles() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(FixtureDir()))
    if (entry.path().extension() == ".expect") out.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order; sorting gives the same sequence of fixtures in each
  // run.
  std::sort(out.begin(), out.end());
  return out;
}

// One row of a settings table: a field's value and the one expected.
struct Setting {
  // Both values are converted to double so that flags, enums, counts and measures fit into one
  // table; true becomes 1.
  template <class G, class W>
  Setting(const char* w, G g, W e) : what(w), got(static_cast<double>(g)), want(static_cast<double>(e)) {}
  const char* what;
  double got, want;
};

}  // namespace

// ---------------------------------------------------------------------------

TEST(BIFFLoad, FixturesGiveTheirCells) {
  const std::vector<std::string> files = ExpectationFiles();
  // An empty folder would let the loop below pass without testing anything.
  ASSERT_FALSE(files.empty());
  for (const std::string& expectName : files) {
    // Cuts off the 7 characters of ".expect": "layout.xls.expect" belongs to the workbook
    // "layout.xls".
    const std::string name = expectName.substr(0, expectName.size() - 7);
    SCOPED_TRACE(name);
    const TExpectation want = ReadExpectation(FixtureDir() / expectName);
    // Each fixture gets a fresh model, so no cell, style or warning of one workbook reaches the
    // next.
    Model m;
    TBIFF5 biff(&m.manager);
    const std::string error = Load(biff, Fixture(name));
    // A fixture that must fail is checked by its message alone. The message has to contain each
    // listed text, and the model is not looked at.
    if (!want.Errors.empty()) {
      ASSERT_FALSE(error.empty()) << "the load should fail";
      for (const std::string& text : want.Errors) EXPECT_NE(error.find(text), std::string::npos) << error;
      continue;
    }
    // This ends the whole test at the first workbook that fails to load unexpectedly, whereas
    // wrong cells are only reported and the loop goes on.
    ASSERT_EQ(error, "");
    ASSERT_EQ(m.manager.Worksheets->Count(), static_cast<int>(want.Sheets.size()));
    // The reader's own sheet list has at least one entry, even if the workbook model ends up with
    // none.
    EXPECT_EQ(biff.Sheets.Count(), std::max(1, m.manager.Worksheets->Count()));
    for (const auto& s : want.Sheets) {
      const TXw12DataWorksheet* ws = m.manager.Worksheets->GetItems(std::stoi(s[1]));
      EXPECT_EQ(ws->Name, s[2]);
      EXPECT_EQ(ws->SheetId, std::stoi(s[3]));
    }
    for (const auto& d : want.Dims) {
      TXLSAreaRec area;
      m.manager.Worksheets->GetItems(std::stoi(d[1]))->GetDimension(area);
      EXPECT_EQ(area, (TXLSAreaRec{std::stoi(d[2]), std::stoi(d[3]), std::stoi(d[4]), std::stoi(d[5])})) << d[1];
    }
    if (want.Date1904 >= 0) {
      EXPECT_EQ(m.manager.Workbook->WorkbookPr->Date1904, want.Date1904 == 1);
    }
    const std::map<std::string, TCellText> got = ModelCells(m.manager);
    // This pass finds missing and wrong cells; the pass over got further down finds cells that
    // nobody expected. Both are needed for the two sets to be equal.
    for (const auto& [key, c] : want.Cells) {
      const auto it = got.find(key);
      if (it == got.end()) {
        ADD_FAILURE() << "missing cell " << key;
        continue;
      }
      EXPECT_TRUE(SameValue(c, it->second)) << key << ": want " << c.Type << " " << c.Value << ", got "
                                            << it->second.Type << " " << it->second.Value;
      if (c.FmtId != "*") {
        EXPECT_EQ(it->second.FmtId, c.FmtId) << key;
      }
      if (c.FmtText != "*") {
        EXPECT_EQ(it->second.FmtText, c.FmtText) << key;
      }
    }
    for (const auto& [key, c] : got) {
      if (!want.Cells.count(key)) ADD_FAILURE() << "unexpected cell " << key << ": " << c.Type << " " << c.Value;
    }
    const std::vector<std::string> warnings = m.Warnings();
    // The count is compared as well as the texts, so an additional warning fails the test even
    // when every expected one is present.
    EXPECT_EQ(warnings.size(), want.Warns.size());
    for (const std::string& text : want.Warns)
      EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                              [&](const std::string& w) { return w.find(text) != std::string::npos; }))
          << "no warning with: " << text;
  }
}

TEST(BIFFLoad, ToolkitReproducesTheCommittedFixtures) {
  const std::string script = (testsupport::SourceDir() / "tests/excel/fixtures/make_biff_fixtures.py").string();
  // The quotes keep a source path with spaces in one piece. The test needs python3 on the search
  // path and takes exit code 0 as agreement.
  const std::string command = "python3 '" + script + "' --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// ---------------------------------------------------------------------------
// Hooks of the loop and the loader.

TEST(BIFFLoad, ProgressStopAndAfterLoad) {
  {
    Model m;
    TBIFF5 biff(&m.manager);
    std::vector<int> seen;
    int afterLoad = 0;
    biff.OnProgress = [&](TXLSReadII*, int percent) { seen.push_back(percent); };
    biff.OnAfterLoad = [&](TBIFF5* sender) {
      EXPECT_EQ(sender, &biff);
      ++afterLoad;
    };
    ASSERT_EQ(Load(biff, Fixture("xlwt_three_sheets.xls")), "");
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // The last value is left out of the comparison because the closing 100 may repeat the one
    // before it: 0, 50, 100, 100 passes, while 0, 50, 50, 100 does not.
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    EXPECT_EQ(afterLoad, 1);
  }
  {
    Model m;
    TBIFF5 biff(&m.manager);
    // With Stop set beforehand the load ends without an error and without sheets. It still counts
    // as finished, so the after-load event comes once, unlike after a failed load.
    biff.Stop = true;
    int afterLoad = 0;
    biff.OnAfterLoad = [&](TBIFF5*) { ++afterLoad; };
    ASSERT_EQ(Load(biff, Fixture("xlwt_three_sheets.xls")), "");
    EXPECT_EQ(m.manager.Worksheets->Count(), 0);
    EXPECT_EQ(biff.Sheets.Count(), 1);
    EXPECT_EQ(afterLoad, 1);
  }
  {
    // A failed load passes the error on, leaves one BIFF-side sheet and
    // raises no after-load event.
    Model m;
    TBIFF5 biff(&m.manager);
    int afterLoad = 0;
    biff.OnAfterLoad = [&](TBIFF5*) { ++afterLoad; };
    EXPECT_NE(Load(biff, Fixture("biff3.xls")).find("not supported"), std::string::npos);
    EXPECT_EQ(biff.Sheets.Count(), 1);
    EXPECT_EQ(afterLoad, 0);
  }
}

TEST(BIFFLoad, PasswordHandler) {
  struct Case {
    const char* file;
    const char* answer;  // nullptr: no handler
    const char* error;   // empty: loads
  };
  // Without a handler the default password VelvetSweatshop is tried: it opens the second file, and
  // for the first one the error names it. An empty answer is reported as a missing password, not
  // as a wrong one.
  const Case cases[] = {
      {"rc4_password.xls", "secret", ""},
      {"rc4_password.xls", "wrong", "E1004: File is encrypted, password is wrong."},
      {"rc4_password.xls", "", "E1003: File is encrypted, password missing"},
      {"rc4_password.xls", nullptr, "VelvetSweatshop"},
      {"rc4_default.xls", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + (c.answer ? c.answer : "(no handler)"));
    Model m;
    TBIFF5 biff(&m.manager);
    if (c.answer) biff.OnPassword = [&](TBIFF5*, std::string& password) { password = c.answer; };
    const std::string error = Load(biff, Fixture(c.file));
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(error, "");
    // The password that opened the file stays in the reader, also when it was the default one.
    EXPECT_EQ(biff.Password, c.answer ? c.answer : "VelvetSweatshop");
    TXLSCellRef ref;
    TXLSCellMMU& cells = *m.manager.Worksheets->GetItems(0)->Cells;
    ASSERT_TRUE(cells.FindCell(1, 119, ref));
    EXPECT_EQ(cells.GetString(ref), "hidden text");
  }
}

TEST(BIFFLoad, LargeEncryptedWorkbookLoadsLikeItsPlainTwin) {
  // Some MB of stream: its keystreams are made ahead of the reading, and
  // the pages read are handed back on the way.
  testsupport::TempDir dir;
  const std::string script = (testsupport::SourceDir() / "bench/biff_load_gen.py").string();
  // The generator writes a plain and an encrypted workbook into the temporary folder; 3000 is the
  // number of rows, each with 20 cells.
  const std::string command = "python3 '" + script + "' '" + dir.path().string() + "' 3000";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Index 0 holds the cells of the plain workbook, index 1 those of the encrypted one.
  std::map<std::string, TCellText> cells[2];
  for (int encrypted = 0; encrypted < 2; ++encrypted) {
    Model m;
    TBIFF5 biff(&m.manager);
    const auto path = dir.path() / (encrypted ? "biff_bench_rc4.xls" : "biff_bench_plain.xls");
    // Guards the purpose of the test: a smaller file might not reach the code that works ahead of
    // the reading.
    ASSERT_GT(fs::file_size(path), 3'000'000u);
    ASSERT_EQ(Load(biff, path.string()), "");
    cells[encrypted] = ModelCells(m.manager);
  }
  ASSERT_EQ(cells[0].size(), 3000u * 20);
  // One known text in the last cell, row 2999 and column 19 counted from 0, shows that the plain
  // workbook was read properly. Otherwise the two could agree on the same wrong content.
  EXPECT_EQ(cells[0]["0\t2999\t19"].Value, "text 021012 of the benchmark");
  EXPECT_EQ(cells[1].size(), cells[0].size());
  // Both maps are in key order, so walking them side by side pairs equal cells. A missing cell
  // shows up as two different keys.
  const auto differs = std::mismatch(cells[0].begin(), cells[0].end(), cells[1].begin(), cells[1].end(),
                                     [](const auto& a, const auto& b) {
                                       return a.first == b.first && a.second.Type == b.second.Type &&
                                              a.second.Value == b.second.Value && a.second.FmtId == b.second.FmtId;
                                     });
  // The message reads the differing entry, which does not exist when all cells match. That is
  // sound because the streamed part is evaluated only when the check fails.
  EXPECT_TRUE(differs.first == cells[0].end()) << "first difference at " << differs.first->first;
}

// ---------------------------------------------------------------------------
// The direct read hands every non-blank cell to the event, in file order.

TEST(BIFFLoad, DirectRead) {
  const TExpectation want = ReadExpectation(FixtureDir() / "xlwt_three_sheets.xls.expect");
  std::vector<std::string> wantOrder;
  for (const std::string& key : want.CellOrder)
    if (want.Cells.at(key).Type != "blank") wantOrder.push_back(key);
  // The keys are text, in which column 10 would sort before column 2, so they are split and
  // compared as numbers: sheet, then row, then column.
  std::sort(wantOrder.begin(), wantOrder.end(), [](const std::string& a, const std::string& b) {
    const auto fa = Split(a), fb = Split(b);
    return std::make_tuple(std::stoi(fa[0]), std::stoi(fa[1]), std::stoi(fa[2])) <
           std::make_tuple(std::stoi(fb[0]), std::stoi(fb[1]), std::stoi(fb[2]));
  });
  {
    Model m;
    // The mode and the handler are set before the load, because the cells are handed over while
    // the file is being read.
    m.manager.DirectRead = true;
    std::vector<std::string> seen;
    m.manager.OnReadCell = [&](TObject*, TXLSEventCell& cell) {
      // The key made here has only row and column. The comparison below therefore cuts the sheet
      // off the expected key, turning "0\t4\t2" into "4\t2"; the sheets are told apart by their
      // order alone.
      const std::string key = std::to_string(cell.Row) + "\t" + std::to_string(cell.Col);
      EXPECT_FALSE(cell.IsFormula);
      std::string value;
      switch (cell.CellType) {
        case xctFloat: value = Num(cell.NumberValue); break;
        case xctString: value = cell.StringValue; break;
        case xctBoolean: value = cell.BooleanValue ? "1" : "0"; break;
        // Any other cell type gives a "?", which matches no expected number or flag and so shows
        // up as a difference.
        default: value = "?"; break;
      }
      seen.push_back(key + "\t" + value);
    };
    TBIFF5 biff(&m.manager);
    ASSERT_EQ(Load(biff, Fixture("xlwt_three_sheets.xls")), "");
    ASSERT_EQ(seen.size(), wantOrder.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      const TCellText& c = want.Cells.at(wantOrder[i]);
      const std::string key = wantOrder[i].substr(wantOrder[i].find('\t') + 1);
      // The expected number goes through the same formatting as the value seen, so its spelling in
      // the expectation file does not matter.
      const std::string value = (c.Type == "float") ? Num(std::strtod(c.Value.c_str(), nullptr)) : c.Value;
      EXPECT_EQ(seen[i], key + "\t" + value) << i;
    }
    // No cells are stored in this mode, yet the three sheets themselves are still created in the
    // model.
    EXPECT_TRUE(ModelCells(m.manager).empty());
    EXPECT_EQ(m.manager.Worksheets->Count(), 3);
  }
  {
    // Formulas reach the event with the formula flag set before the value.
    Model m;
    m.manager.DirectRead = true;
    std::vector<std::string> seen;
    m.manager.OnReadCell = [&](TObject*, TXLSEventCell& cell) {
      EXPECT_TRUE(cell.IsFormula);
      EXPECT_EQ(cell.FormulaText, "");
      seen.push_back(std::to_string(cell.Row) + "," + std::to_string(cell.Col) + ":" + std::to_string(cell.CellType));
    };
    TBIFF5 biff(&m.manager);
    ASSERT_EQ(Load(biff, Fixture("formulas.xls")), "");
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen.front(), "0,0:" + std::to_string(xctStringFormula));
    EXPECT_TRUE(ModelCells(m.manager).empty());
  }
  {
    // Direct read on without a handler: nothing is called, nothing stored.
    Model m;
    m.manager.DirectRead = true;
    TBIFF5 biff(&m.manager);
    ASSERT_EQ(Load(biff, Fixture("xlwt_three_sheets.xls")), "");
    EXPECT_TRUE(ModelCells(m.manager).empty());
  }
}

// ---------------------------------------------------------------------------
// Small cases: column widths, merged areas, style records, palettes.

TEST(BIFFLoad, LayoutRecords) {
  Model m;
  TBIFF5 biff(&m.manager);
  ASSERT_EQ(Load(biff, Fixture("layout.xls")), "");
  const TXw12DataWorksheet* ws = m.manager.Worksheets->GetItems(0);
  ASSERT_EQ(ws->Columns->Count(), 1);
  EXPECT_DOUBLE_EQ(ws->Columns->GetItems(0)->Width, 10.0);
  EXPECT_EQ(ws->Columns->GetItems(0)->Min, 1);
  EXPECT_EQ(ws->Columns->GetItems(0)->Max, 3);
  EXPECT_EQ(ws->Columns->GetItems(0)->Options, 4);
  ASSERT_EQ(ws->MergedCells->Count(), 1);
  EXPECT_EQ(ws->MergedCells->GetItems(0)->Row1, 1);
  EXPECT_EQ(ws->MergedCells->GetItems(0)->Col2, 3);
  ASSERT_EQ(biff.Styles.Count(), 3);  // the globals' own built-in style, then the two of the fixture
  EXPECT_EQ(biff.Styles.Items(1).size(), 4u);
  EXPECT_EQ(biff.Styles.Items(2).size(), 9u);
  // The name starts after 5 bytes, which agrees with the length checked above: 5 + 4 letters = 9.
  EXPECT_EQ(biff.Styles.Items(2).substr(5), "Good");
  EXPECT_EQ(m.manager.StyleSheet->Palette.Get(8), 0x00332211u);
  EXPECT_EQ(m.manager.StyleSheet->Palette.Get(9), 0x00665544u);
  // The colour list of the style sheet must show the loaded palette too, not just the palette
  // object.
  EXPECT_EQ(m.manager.StyleSheet->IndexedColors->GetItems(9)->GetRGB(), 0x00665544u);

  // ROW: hidden, custom height 400, collapsed, outline level 1, XF 15.
  TXLSCellMMU& cells = *ws->Cells;
  // The row is selected before its header is looked up in the block manager.
  cells.SelectRow(4);
  const uint8_t* header = cells.BlockManager()->FindRow(4);
  ASSERT_NE(header, nullptr);
  // The first byte adds up the three flags, 1 + 2 + 4 = 7. The height comes last with its low byte
  // first: 400 is 1 * 256 + 144, so the bytes are 144 and 1.
  EXPECT_EQ(std::vector<uint8_t>(header, header + 6), (std::vector<uint8_t>{1 | 2 | 4, 16, 0, 1, 400 & 0xFF, 400 >> 8}));

  // Hyperlink, sheet settings, names and calculation settings.
  ASSERT_EQ(ws->Hyperlinks->Count(), 1);
  const TXw12Hyperlink* link = ws->Hyperlinks->GetItems(0);
  EXPECT_EQ(link->HyperlinkType, 1);
  EXPECT_EQ(link->Address, "http://x.test/");
  EXPECT_EQ(link->Display, "Site");
  EXPECT_EQ(link->Tooltip, "Go there");
  ASSERT_EQ(ws->SheetViews->Count(), 1);
  const TXw12SheetView* view = ws->SheetViews->GetItems(0);
  const TXw12DataWorkbook& wb = *m.manager.Workbook;
  const Setting settings[] = {
      {"frozen pane", view->Pane.State, 1},
      {"grid lines shown", view->ShowGridLines, 1},
      {"formulas shown", view->ShowFormulas, 0},
      {"page-break preview view", static_cast<double>(ws->CustomSheetViews->Count()), 1},
      {"paper size", static_cast<double>(ws->PageSetup->PaperSize), 9},
      {"scale", static_cast<double>(ws->PageSetup->Scale), 80},
      {"orientation landscape", ws->PageSetup->Orientation, 2},
      {"copies", static_cast<double>(ws->PageSetup->Copies), 2},
      {"header margin", ws->PageMargins->Header, 0.5},
      {"left margin", ws->PageMargins->Left, 1.25},
      {"default column width", ws->SheetFormatPr->DefaultColWidth, 12},
      {"print grid lines", ws->PrintOptions->GridLines, 1},
      {"calculation mode manual", wb.CalcPr->CalcMode, 0},
      {"iteration count", static_cast<double>(wb.CalcPr->IterateCount), 7},
      {"1904 dates", wb.WorkbookPr->Date1904, 0},
  };
  // Exact comparison of doubles is fine here: whole numbers, 0.5 and 1.25 have exact binary forms.
  for (const Setting& c : settings) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(ws->HeaderFooter->OddHeader, "&CTitle");
  ASSERT_EQ(wb.DefinedNames->Count(), 2);
  const TXw12DefinedName* user = wb.DefinedNames->GetItems(0);
  EXPECT_EQ(user->Name, "MyRange");
  // -1 marks a name that belongs to no single sheet, while the print area below belongs to sheet
  // 0.
  EXPECT_EQ(user->LocalSheetId, -1);
  EXPECT_EQ(user->Description, "Note");
  EXPECT_EQ(user->Ptgs, (std::vector<uint8_t>{0xFF, 0x1E, 0x07, 0x00}));
  EXPECT_EQ(wb.DefinedNames->GetItems(1)->BuiltIn, bnPrintArea);
  EXPECT_EQ(wb.DefinedNames->GetItems(1)->LocalSheetId, 0);

  // A second model loaded after it starts from the default palette; the
  // first keeps its own colours.
  Model other;
  TBIFF5 second(&other.manager);
  ASSERT_EQ(Load(second, Fixture("formulas.xls")), "");
  EXPECT_EQ(other.manager.StyleSheet->Palette.Get(8), TXw12Palette::DefaultEntry(8));
  // The first model is checked again after the second load, which would have changed this colour
  // if the two models shared one palette.
  EXPECT_EQ(m.manager.StyleSheet->Palette.Get(8), 0x00332211u);

  // The same model cleared and loaded again starts from the default palette too.
  m.manager.Clear();
  TBIFF5 again(&m.manager);
  ASSERT_EQ(Load(again, Fixture("formulas.xls")), "");
  EXPECT_EQ(m.manager.StyleSheet->Palette.Get(8), TXw12Palette::DefaultEntry(8));
}

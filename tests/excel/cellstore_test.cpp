// The compact cell store: number encodings, run and gap layout, rebuilds,
// finding cells, formulas, styles and the used area.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <variant>

#include "core/USysUtils.h"
#include "excel/model/XLSCellMMU5.h"

namespace {

using namespace xlsmmu;

// A fresh store with the style sheet and string table it points to. Members are built in
// declaration order and destroyed in reverse, so styles must come before sst, and both before
// cells.
struct Model {
  TXw12DataStyleSheet styles;
  TXw12DataSST sst{&styles};
  TXLSCellMMU cells{0, &styles, &sst};
  Model() {
    // Formats 0 to 3 must exist because the tests store cells with them; index 5 has to stay out
    // of range for the bad-index checks further down.
    for (int i = 0; i < 4; ++i) styles.CellXFs->Add();
  }
  // The raw vector bytes of a row.
  std::vector<uint8_t> Vector(int row) {
    // SelectRow picks the block of 256 rows, after which GetVector takes the row's index inside
    // that block: row 700 would be index 188 of block 2.
    cells.SelectRow(row);
    const uint8_t* v = cells.BlockManager()->GetVector(row % 256);
    if (!v) return {};
    // A copy rather than a pointer, since later stores can move the vectors. It also lets a test
    // compare the bytes before and after a failed store.
    return std::vector<uint8_t>(v, v + VectorSize(v));
  }
};

// Compares bit patterns, because == would take -0.0 for 0 and would never match a NaN with itself.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

// The codes follow from the value: 2 holds -128 to 127, 3 the rest of the signed 16-bit range, 4
// larger whole numbers, 5 and 6 some short decimals, and 8 whatever is left. The pairs around each
// limit pin it down: 127 takes code 2 and 128 takes code 3, while -2147483646 still takes code 4
// and -2147483647 already takes 8. Both zeros take 8.
TEST(CellStore, NumberEncodings) {
  struct Case {
    double value;
    uint8_t code;
  } cases[] = {{1, 2},           {-128, 2},          {127, 2},        {128, 3},
               {300, 3},         {-32768, 3},        {70000, 4},      {-2147483646.0, 4},
               {2147483647.0, 4}, {-2147483647.0, 8}, {2147483648.0, 8}, {2.5, 5},
               {0.1, 5},         {-12.34, 5},        {1.2345, 6},     {-0.0001 + 7, 6},
               {1e20, 8},        {0, 8},             {-0.0, 8},       {-0.5, 8},
               {5e-9, 8},        {3.14159265358979, 8}, {0.30000000000000004, 8}, {1e-9, 8},
               {123456.789, 6},  {1234567.891, 8}, {-1.5, 5}};
  Model m;
  int col = 0;
  for (const Case& c : cases) {
    // XLate picks the code without storing anything; the stored cell must then carry the same
    // code, as format 0 adds no flag to it.
    EXPECT_EQ(TXLSCellMMU::XLate(c.value).Code, c.code) << c.value;
    m.cells.StoreFloat(col, 0, c.value, 0);
    TXLSCellRef ref;
    ASSERT_TRUE(m.cells.FindCell(col, 0, ref));
    EXPECT_EQ(ref.Code, c.code) << c.value;
    // Exact bits matter here: 0.30000000000000004 must not come back as 0.3, nor -0.0 as 0.
    EXPECT_TRUE(SameBits(TXLSCellMMU::GetFloat(ref), c.value)) << c.value;
    EXPECT_EQ(TXLSCellMMU::CellType(ref.Code), xctFloat);
    ++col;
  }
  // These values are only classified, not stored. None of them may be taken for a whole number or
  // a short decimal.
  for (double special : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()})
    EXPECT_EQ(TXLSCellMMU::XLate(special).Code, 8);
}

// Mixes raw bit patterns with decimals, so that both the short encodings and the full doubles are
// exercised. Fixed seeds make a failure repeatable, and the message names the seed and index.
TEST(CellStore, RandomDoublesComeBackBitForBit) {
  for (unsigned seed : {1u, 7u, 2024u}) {
    std::mt19937_64 rng(seed);
    Model m;
    std::vector<double> values;
    for (int i = 0; i < 3000; ++i) {
      double v;
      switch (i % 4) {
        case 0: {
          uint64_t bits = rng();
          std::memcpy(&v, &bits, 8);
          // NaN patterns are replaced by 1; infinities and denormals from the raw bits stay in.
          if (std::isnan(v)) v = 1;
          break;
        }
        // Two decimals from -100000.00 to 100000.00. The remainder is cast to a signed type before
        // the subtraction, which would otherwise wrap around for the lower half.
        case 1: v = static_cast<double>(static_cast<int64_t>(rng() % 20000001) - 10000000) / 100; break;
        // Four decimals from -100.0000 to 100.0000.
        case 2: v = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 10000; break;
        default: v = std::uniform_real_distribution<double>(-1e6, 1e6)(rng); break;
      }
      values.push_back(v);
      // Fills 60 rows of 50 columns from left to right, so each store appends to its row; index
      // 123 lands in column 23 of row 2.
      m.cells.StoreFloat(i % 50, i / 50, v, 0);
    }
    for (int i = 0; i < 3000; ++i) {
      TXLSCellRef ref;
      ASSERT_TRUE(m.cells.FindCell(i % 50, i / 50, ref));
      EXPECT_TRUE(SameBits(TXLSCellMMU::GetFloat(ref), values[i])) << seed << " " << i << " " << values[i];
    }
  }
}

// Checks the bytes of a row's vector. Twelve bytes come first: the last column plus one (16 bits),
// the offset of the last run (32 bits) and the 6-byte row header. Gaps and runs follow: a gap is
// one byte, 0x80 plus the number of empty columns, and a run is a cell count and a code followed
// by the cell values.
TEST(CellStore, GapsRunsAndRebuilds) {
  Model m;
  // Column 300 of an empty row: two full gaps and one of 46 columns.
  m.cells.StoreBoolean(300, 0, true, 0);
  std::vector<uint8_t> v = m.Vector(0);
  // 0xFF skips 127 columns and 0xAE skips 46, so 127 + 127 + 46 = 300. Then comes a run of one
  // cell with code 11, a boolean, whose value is 1.
  const std::vector<uint8_t> expect300 = {0xFF, 0xFF, 0xAE, 1, 11, 1};
  ASSERT_EQ(v.size(), 12 + expect300.size());
  EXPECT_EQ(std::vector<uint8_t>(v.begin() + 12, v.end()), expect300);
  EXPECT_EQ(Rd16(v.data()), 301);
  EXPECT_EQ(Rd16(v.data() + 6 + 4), 300);  // default row height

  // 127 consecutive cells share one run; the 128th starts another.
  for (int c = 0; c < 128; ++c) m.cells.StoreFloat(c, 1, 5, 0);
  v = m.Vector(1);
  // The value 5 takes one byte, so the first run is 2 + 127 bytes and the second 2 + 1, which with
  // the 12 leading bytes makes 144.
  EXPECT_EQ(v.size(), 12u + 2 + 127 + 2 + 1);
  EXPECT_EQ(v[12], 127);
  EXPECT_EQ(v[13], 2);
  EXPECT_EQ(v[12 + 2 + 127], 1);
  // The last run starts at byte 141, right behind the first one; the count of 1 checked above sits
  // at that offset.
  EXPECT_EQ(Rd32(v.data() + 2), 12 + 2 + 127);

  // A row with exactly 127 empty columns between two cells, rebuilt.
  m.cells.StoreFloat(0, 2, 1, 0);
  m.cells.StoreFloat(128, 2, 2, 0);
  // Bytes 12 to 14 hold the run of column 0, so byte 15 is the gap: columns 1 to 127 fit exactly
  // in one gap byte.
  EXPECT_EQ(m.Vector(2)[15], 0xFF);
  m.cells.StoreFloat(64, 2, 3, 0);  // inside the gap: rebuild
  m.cells.StoreFloat(0, 2, 4, 0);   // overwrite
  v = m.Vector(2);
  // Column 64 splits the gap of 127 into columns 1 to 63 and 65 to 127, 63 on each side. The first
  // cell now holds 4 and its run keeps its size.
  const std::vector<uint8_t> expectRebuilt = {1, 2, 4, 0x80 + 63, 1, 2, 3, 0x80 + 63, 1, 2, 2};
  EXPECT_EQ(std::vector<uint8_t>(v.begin() + 12, v.end()), expectRebuilt);
  TXLSCellRef ref;
  for (auto [col, value] : std::vector<std::pair<int, double>>{{0, 4}, {64, 3}, {128, 2}}) {
    ASSERT_TRUE(m.cells.FindCell(col, 2, ref));
    EXPECT_EQ(TXLSCellMMU::GetFloat(ref), value);
  }
  // Rows before the rebuilt row keep their cells (their vectors moved).
  ASSERT_TRUE(m.cells.FindCell(300, 0, ref));
  EXPECT_TRUE(TXLSCellMMU::GetBoolean(ref));
  ASSERT_TRUE(m.cells.FindCell(127, 1, ref));
  EXPECT_EQ(TXLSCellMMU::GetFloat(ref), 5);

  // Out of order in a middle row: every cell of every row stays.
  m.cells.StoreFloat(9, 3, 9, 0);
  // Row 4 gets its cell before row 3 is changed, so that the insertion in row 3 has a vector
  // behind it that must survive.
  m.cells.StoreFloat(0, 4, 40, 0);
  m.cells.StoreFloat(5, 3, 5, 1);
  m.cells.StoreFloat(9, 3, 99, 0);
  for (auto [col, row, value] : std::vector<std::tuple<int, int, double>>{{5, 3, 5}, {9, 3, 99}, {0, 4, 40}}) {
    ASSERT_TRUE(m.cells.FindCell(col, row, ref)) << col << "," << row;
    EXPECT_EQ(TXLSCellMMU::GetFloat(ref), value);
  }
  // After the loop ref still refers to its last case, column 0 of row 4, whose format must not
  // have picked up the 1 given to column 5 of row 3.
  EXPECT_EQ(TXLSCellMMU::GetXF(ref), 0);
  ASSERT_TRUE(m.cells.FindCell(5, 3, ref));
  EXPECT_EQ(TXLSCellMMU::GetXF(ref), 1);
}

// A miss returns false and does not raise, even for negative indexes, unlike a store with such an
// index. The cases look before, between and behind the cells of a row, in an empty row of the same
// block, and in blocks that hold nothing.
TEST(CellStore, FindCellMisses) {
  Model m;
  m.cells.StoreFloat(2, 10, 1, 0);
  m.cells.StoreFloat(200, 10, 1, 0);
  TXLSCellRef ref;
  struct Case {
    int col, row;
    bool found;
  } cases[] = {{2, 10, true}, {200, 10, true}, {0, 10, false},  {100, 10, false}, {201, 10, false},
               {5000, 10, false}, {2, 9, false}, {2, 256, false}, {2, 100000, false}, {-1, 10, false},
               {2, -1, false}};
  for (const Case& c : cases) EXPECT_EQ(m.cells.FindCell(c.col, c.row, ref), c.found) << c.col << "," << c.row;
}

// Stores values of mixed types at random places and compares the store with a plain map. The 600
// rows span three blocks, and since columns arrive in random order, rows are often rebuilt.
TEST(CellStore, RandomStoresAgainstAMap) {
  using Value = std::variant<double, bool, std::string>;
  for (unsigned seed : {3u, 11u, 99u}) {
    std::mt19937 rng(seed);
    Model m;
    // Keyed by row and then column, the order in which rows and their cells are laid out.
    std::map<std::pair<int, int>, std::pair<Value, int>> oracle;
    for (int i = 0; i < 4000; ++i) {
      const int row = static_cast<int>(rng() % 600);
      const int col = static_cast<int>(rng() % 400);
      const int xf = static_cast<int>(rng() % 3);
      Value v;
      switch (rng() % 3) {
        // Quarter steps from -12500 to 12499.75, so both whole numbers and fractions occur.
        case 0: v = static_cast<double>(static_cast<int>(rng() % 100000) - 50000) / 4; break;
        case 1: v = (rng() % 2) == 0; break;
        // Only 50 different texts, so many cells refer to the same string.
        default: v = "s" + std::to_string(rng() % 50); break;
      }
      if (auto* d = std::get_if<double>(&v)) m.cells.StoreFloat(col, row, *d, xf);
      if (auto* b = std::get_if<bool>(&v)) m.cells.StoreBoolean(col, row, *b, xf);
      if (auto* s = std::get_if<std::string>(&v)) m.cells.StoreString(col, row, *s, xf);
      // A place hit twice keeps the later value and format, as an overwriting store must, even
      // when the type changes.
      oracle[{row, col}] = {v, xf};
    }
    TXLSCellRef ref;
    for (int row = 0; row < 600; ++row)
      for (int col = 0; col < 400; ++col) {
        const auto it = oracle.find({row, col});
        const bool found = m.cells.FindCell(col, row, ref);
        // All 240,000 places are probed, so a cell that turns up where nothing was stored fails as
        // well as one that is lost.
        ASSERT_EQ(found, it != oracle.end()) << seed << ": " << col << "," << row;
        if (!found) continue;
        const auto& [v, xf] = it->second;
        EXPECT_EQ(TXLSCellMMU::GetXF(ref), xf);
        if (auto* d = std::get_if<double>(&v)) { EXPECT_EQ(TXLSCellMMU::GetFloat(ref), *d); }
        if (auto* b = std::get_if<bool>(&v)) { EXPECT_EQ(TXLSCellMMU::GetBoolean(ref), *b); }
        if (auto* s = std::get_if<std::string>(&v)) { EXPECT_EQ(m.cells.GetString(ref), *s); }
      }
    // The iteration visits the same cells in order.
    size_t visited = 0;
    for (bool row = m.cells.BeginIterate(0); row; row = m.cells.NextRow())
      while (m.cells.NextCell()) {
        ASSERT_TRUE(oracle.count({m.cells.IterRow(), m.cells.IterCol()}));
        ++visited;
      }
    // Membership alone would also pass if cells were skipped, so the number of visits is compared
    // too.
    EXPECT_EQ(visited, oracle.size());
  }
}

// String indexes up to 65535 take code 9 and larger ones code 10. The bit 0x40 is added when the
// cell has a format other than 0, as for columns 1, 5 and 6, and CellType must see through it.
TEST(CellStore, StringsBooleansAndErrors) {
  Model m;
  // The table must pass 65536 entries, so that 65535 and 65536 fall on either side of the 16-bit
  // limit.
  for (int i = 0; i < 65537; ++i) m.sst.AddString("t" + std::to_string(i));
  m.cells.StoreStringIndex(0, 0, 65535, 0);
  m.cells.StoreStringIndex(1, 0, 65536, 2);
  // Added behind the 65537 texts, the empty string gets a large index too, hence its code 10.
  const int empty = m.sst.AddString("");
  m.cells.StoreStringIndex(2, 0, empty, 0);
  m.cells.StoreString(3, 0, "\u20ac", 0);
  m.cells.StoreError(4, 0, errDiv0, 0);
  m.cells.StoreBoolean(5, 0, false, 1);
  m.cells.StoreBlank(6, 0, 3);
  struct Case {
    int col;
    uint8_t code;
    TXLSCellType type;
    const char* text;
  } cases[] = {{0, 9, xctString, "t65535"}, {1, 10 | 0x40, xctString, "t65536"}, {2, 10, xctString, ""},
               {3, 10, xctString, "\u20ac"}, {4, 12, xctError, ""},             {5, 11 | 0x40, xctBoolean, ""},
               {6, 1 | 0x40, xctBlank, ""}};
  TXLSCellRef ref;
  for (const Case& c : cases) {
    ASSERT_TRUE(m.cells.FindCell(c.col, 0, ref));
    EXPECT_EQ(ref.Code, c.code) << c.col;
    EXPECT_EQ(TXLSCellMMU::CellType(ref.Code), c.type);
    // GetString is called on cells of other types as well and must give an empty text for them.
    EXPECT_EQ(m.cells.GetString(ref), c.text);
  }
  // One AddString and one store leave a count of 1, so the two calls together make a single
  // reference.
  EXPECT_EQ(m.sst.Item(65536)->RefCount, 1);
  EXPECT_EQ(m.sst.Item(empty)->RefCount, 1);
  ASSERT_TRUE(m.cells.FindCell(4, 0, ref));
  EXPECT_EQ(TXLSCellMMU::GetError(ref), errDiv0);
  ASSERT_TRUE(m.cells.FindCell(6, 0, ref));
  EXPECT_EQ(TXLSCellMMU::GetXF(ref), 3);
  EXPECT_THROW(TXLSCellMMU::CellType(13), EXLSModelError);

  // Bad indexes raise and leave the store as it was.
  const std::vector<uint8_t> before = m.Vector(0);
  try {
    // Count is one past the last valid index, the smallest one that must be refused.
    m.cells.StoreStringIndex(7, 0, m.sst.Count(), 0);
    FAIL();
  } catch (const EXLSModelError& e) {
    EXPECT_EQ(e.Message(), "Index out of range");
  }
  try {
    // A bad format index is reported by the list class, not as EXLSModelError, so callers see two
    // exception types.
    m.cells.StoreFloat(7, 0, 1, 5);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (5)");
  }
  // Valid columns are 0 to 16383 and valid rows 0 to 1048575; the values tried are the first ones
  // outside.
  EXPECT_THROW(m.cells.StoreFloat(16384, 0, 1, 0), EXLSModelError);
  EXPECT_THROW(m.cells.StoreFloat(-1, 0, 1, 0), EXLSModelError);
  EXPECT_THROW(m.cells.StoreFloat(0, 1048576, 1, 0), EXLSModelError);
  EXPECT_EQ(m.Vector(0), before);
}

// The list is filled until index 0x10000 really exists, so the refusal comes from the 16-bit limit
// on a cell's format and not from a missing entry.
TEST(CellStore, FormatIndexesBeyondSixteenBitsAreRefused) {
  Model m;
  while (m.styles.CellXFs->Count() <= 0x10000) m.styles.CellXFs->Add();
  m.cells.StoreFloat(0, 0, 1, 0xFFFF);
  TXLSCellRef ref;
  ASSERT_TRUE(m.cells.FindCell(0, 0, ref));
  EXPECT_EQ(TXLSCellMMU::GetXF(ref), 0xFFFF);
  EXPECT_THROW(m.cells.StoreFloat(1, 0, 1, 0x10000), EListError);
  // The refused store must not leave a cell behind.
  EXPECT_FALSE(m.cells.FindCell(1, 0, ref));
}

// Each case fills the store's shared formula helper, stores it, reads the result through the
// static getters, and loads it back into the same helper. The order is fixed: Clear, the case's
// fields, Col and Row, then StoreFormula, which takes its input from the helper alone.
TEST(CellStore, FormulasRoundTrip) {
  Model m;
  TXLSFormulaHelper& f = *m.cells.FormulaHelper();
  const uint8_t tokens[] = {0x1E, 0x05, 0x00, 0x1E, 0x07, 0x00, 0x03};
  // Plain function pointers hold the setups, so the lambdas cannot capture and get the tokens as a
  // parameter. The cases cover text and tokens, each kind of result, and a cached string of over
  // 70000 bytes, more than a 16-bit length can count.
  struct Case {
    const char* name;
    void (*setup)(TXLSFormulaHelper&, const uint8_t*);
  } cases[] = {
      {"text, number result", [](TXLSFormulaHelper& h, const uint8_t*) {
         h.SetText("SUM(A1:A3)");
         h.ResultType = xctFloatFormula;
         h.Number = 3.14159265358979;
       }},
      {"wide text, string result", [](TXLSFormulaHelper& h, const uint8_t*) {
         h.SetText("\"\u20ac\"&B1");
         h.ResultType = xctStringFormula;
         h.CachedString = std::string(70000, 'y') + "\u20ac";
         h.XF = 2;
       }},
      {"tokens, boolean result", [](TXLSFormulaHelper& h, const uint8_t* t) {
         h.SetPtgs(t);
         h.PtgsSize = 7;
         h.ResultType = xctBooleanFormula;
         h.Boolean = true;
       }},
      {"array with area, error result", [](TXLSFormulaHelper& h, const uint8_t*) {
         h.SetText("A1:B2*2");
         h.FormulaType = xcftArray;
         h.SetRef("C1:D2");
         h.ResultType = xctErrorFormula;
         h.SetError(errNA);
       }},
      {"data table", [](TXLSFormulaHelper& h, const uint8_t*) {
         h.FormulaType = xcftDataTable;
         h.SetR1("B1");
         h.SetR2("A2");
         h.DataTableFlags = 5;
         h.Number = -2;
       }},
      {"array child", [](TXLSFormulaHelper& h, const uint8_t*) {
         h.FormulaType = xcftArrayChild;
         h.MasterCol = 2;
         h.MasterRow = 7;
         h.ResultType = xctStringFormula;
         h.CachedString = "";
       }},
      {"data table child", [](TXLSFormulaHelper& h, const uint8_t*) {
         h.FormulaType = xcftDataTableChild;
         h.MasterCol = 1;
         h.MasterRow = 1;
       }},
  };
  int row = 0;
  for (const Case& c : cases) {
    f.Clear();
    c.setup(f, tokens);
    f.Col = 3;
    f.Row = row;
    // A copy is needed because LoadFormula writes into the same helper and would otherwise be
    // compared with itself.
    const TXLSFormulaHelper expect = f;
    m.cells.StoreFormula();
    // If the size of the formula record were worked out wrongly, this cell would not be found or
    // would read as something else.
    m.cells.StoreFloat(4, row, 1, 0);  // a cell behind it
    TXLSCellRef ref;
    ASSERT_TRUE(m.cells.FindCell(3, row, ref)) << c.name;
    EXPECT_EQ(TXLSCellMMU::CellType(ref.Code), expect.ResultType) << c.name;
    EXPECT_EQ(TXLSCellMMU::GetXF(ref), expect.XF) << c.name;
    switch (expect.ResultType) {
      case xctFloatFormula:
        EXPECT_TRUE(SameBits(TXLSCellMMU::GetFormulaFloat(ref), expect.Number));
        // The general number getter must read a formula's result too, not only plain number cells.
        EXPECT_TRUE(SameBits(TXLSCellMMU::GetFloat(ref), expect.Number));
        break;
      case xctStringFormula: EXPECT_EQ(TXLSCellMMU::GetFormulaString(ref), expect.CachedString); break;
      case xctBooleanFormula: EXPECT_TRUE(TXLSCellMMU::GetFormulaBoolean(ref)); break;
      default: EXPECT_EQ(TXLSCellMMU::GetFormulaError(ref), expect.Error); break;
    }
    // A formula is held either as tokens or as text, and asking for the other form raises. Data
    // tables and child cells go through neither branch.
    if (expect.PtgsSize > 0) {
      EXPECT_TRUE(TXLSCellMMU::IsFormulaCompiled(ref));
      int32_t n = 0;
      const uint8_t* p = TXLSCellMMU::GetFormulaPtgs(ref, n);
      EXPECT_EQ(std::vector<uint8_t>(p, p + n), std::vector<uint8_t>(tokens, tokens + 7));
      EXPECT_THROW(TXLSCellMMU::GetFormulaText(ref), EXLSModelError);
    } else if (expect.FormulaType <= xcftArray) {
      EXPECT_EQ(TXLSCellMMU::GetFormulaText(ref), expect.FormulaText) << c.name;
      int32_t n;
      EXPECT_THROW(TXLSCellMMU::GetFormulaPtgs(ref, n), EXLSModelError);
    }
    m.cells.LoadFormula(ref, 3, row);
    EXPECT_EQ(f.FormulaType, expect.FormulaType) << c.name;
    EXPECT_EQ(f.FormulaText, expect.FormulaText) << c.name;
    EXPECT_EQ(f.HasArea, expect.HasArea);
    EXPECT_EQ(f.AreaCol1, expect.AreaCol1);
    EXPECT_EQ(f.AreaRow2, expect.AreaRow2);
    EXPECT_EQ(f.IsDataTable, expect.IsDataTable);
    EXPECT_EQ(f.R1Col, expect.R1Col);
    EXPECT_EQ(f.R2Row, expect.R2Row);
    EXPECT_EQ(f.DataTableFlags, expect.DataTableFlags);
    EXPECT_EQ(f.MasterCol, expect.MasterCol);
    EXPECT_EQ(f.MasterRow, expect.MasterRow);
    EXPECT_EQ(f.CachedString, expect.CachedString);
    ASSERT_TRUE(m.cells.FindCell(4, row, ref));
    EXPECT_EQ(TXLSCellMMU::GetFloat(ref), 1);
    ++row;
  }
  f.Clear();
  f.Col = 0;
  f.Row = 0;
  // xctString is the type of a plain string cell, not of a formula result, so StoreFormula must
  // refuse it.
  f.ResultType = xctString;
  try {
    m.cells.StoreFormula();
    FAIL();
  } catch (const EXLSModelError& e) {
    EXPECT_EQ(e.Message(), "Invalid formula cell type");
  }
  EXPECT_THROW(f.SetError(errUnknown), EXLSModelError);
  f.SetPtgsCopy(tokens, 7);
  // One marker byte, 255, goes in front of the 7 token bytes.
  EXPECT_EQ(f.PtgsSize, 8);
  EXPECT_EQ(f.Ptgs()[0], 255);
  const uint8_t extra[] = {9, 9};
  f.SetPtgsCopyExtra(tokens, 7, extra, 2);
  // With extra data the marker is 254, followed by the extra size in two bytes (2, 0): 1 + 2 + 7 +
  // 2 = 12.
  EXPECT_EQ(f.PtgsSize, 12);
  EXPECT_EQ(std::vector<uint8_t>(f.Ptgs(), f.Ptgs() + 4), (std::vector<uint8_t>{254, 2, 0, 0x1E}));
}

// Areas are given as first row, last row, first column, last column, while the cells are column,
// row. In these cases a declared dimension sets the first corner and the cells set the last:
// B2:D10 with cells down to C5 gives rows 1 to 4 and columns 1 to 2. Without a dimension the cells
// decide both corners, and with neither all four are -1.
TEST(CellStore, UsedArea) {
  struct Case {
    const char* name;
    const char* dimension;  // nullptr: none declared
    std::vector<std::pair<int, int>> cells;  // col, row
    bool blanks;
    TXLSAreaRec area;
  } cases[] = {
      {"no dimension", nullptr, {{1, 2}, {4, 0}}, false, {0, 2, 1, 4}},
      {"no dimension, no cells", nullptr, {}, false, {-1, -1, -1, -1}},
      {"A1 on an empty sheet", "A1", {}, false, {0, 0, 0, 0}},
      {"B2:D10 with cells in C3:C5", "B2:D10", {{2, 2}, {2, 4}}, false, {1, 4, 1, 2}},
      {"too small a dimension", "A1:B2", {{0, 0}, {3, 9}}, false, {0, 9, 0, 3}},
      {"whole sheet", "A1:XFD1048576", {{0, 0}, {2, 9}}, false, {0, 9, 0, 2}},
      {"blank formatted cells only", "C3", {{5, 5}, {6, 7}}, true, {2, 7, 2, 6}},
  };
  for (const Case& c : cases) {
    Model m;
    if (c.dimension) {
      TXLSAreaRec d;
      RefStrToArea(c.dimension, d);
      m.cells.SetDimension(d);
    }
    for (auto [col, row] : c.cells) {
      // Blank cells that only carry a format must widen the area just as numbers do.
      if (c.blanks)
        m.cells.StoreBlank(col, row, 1);
      else
        m.cells.StoreFloat(col, row, 1, 0);
    }
    EXPECT_EQ(m.cells.UsedArea(), c.area) << c.name;
  }
  Model m;
  m.cells.SetDimension(TXLSAreaRec{0, 1048575, 0, 16383});
  EXPECT_EQ(m.cells.Dimension(), (TXLSAreaRec{0, 1048575, 0, 16383}));  // kept as declared
  m.cells.Clear();
  // Clear drops the declared dimension together with the cells.
  EXPECT_EQ(m.cells.Dimension(), TXLSAreaRec{});
}

// Follows the usage counts of the formats while cells and rows change style. A new style must be
// counted and the old one released, or the counts drift.
TEST(CellStore, StyleUsageAndRestyling) {
  Model m;
  TXw12XF* xf0 = m.styles.CellXFs->GetItems(0);
  TXw12XF* xf1 = m.styles.CellXFs->GetItems(1);
  TXw12XF* xf2 = m.styles.CellXFs->GetItems(2);
  m.cells.StoreFloat(0, 0, 1.5, 1);  // new row: XF 0 counted first
  m.cells.StoreFloat(1, 0, 2, 0);
  // Format 0 is counted once for the new row's header and once for the cell in column 1.
  EXPECT_EQ(xf0->Usage, 2);
  EXPECT_EQ(xf1->Usage, 1);

  TXLSCellRef ref;
  ASSERT_TRUE(m.cells.FindCell(0, 0, ref));
  // Formats 1 and 2 are both stored in the record, so its size stays the same and ref remains
  // usable without another lookup.
  m.cells.SetCellStyle(0, 0, 2, ref);  // in place
  EXPECT_EQ(TXLSCellMMU::GetXF(ref), 2);
  EXPECT_EQ(xf1->Usage, 0);
  EXPECT_EQ(xf2->Usage, 1);
  m.cells.SetCellStyle(0, 0, 0, ref);  // the record shrinks
  // Format 0 is not stored in the record, so the bytes behind it move and the cell has to be
  // looked up again.
  ASSERT_TRUE(m.cells.FindCell(0, 0, ref));
  EXPECT_EQ(TXLSCellMMU::GetXF(ref), 0);
  EXPECT_EQ(TXLSCellMMU::GetFloat(ref), 1.5);
  EXPECT_EQ(xf2->Usage, 0);
  // The neighbour lies behind the shortened record and must still be readable.
  ASSERT_TRUE(m.cells.FindCell(1, 0, ref));
  EXPECT_EQ(TXLSCellMMU::GetFloat(ref), 2);

  // A formula keeps its body when it takes a format.
  TXLSFormulaHelper& f = *m.cells.FormulaHelper();
  f.Clear();
  f.Col = 2, f.Row = 0, f.ResultType = xctStringFormula, f.CachedString = "x";
  f.SetText("A1&\"x\"");
  m.cells.StoreFormula();
  ASSERT_TRUE(m.cells.FindCell(2, 0, ref));
  m.cells.SetCellStyle(2, 0, 3, ref);
  ASSERT_TRUE(m.cells.FindCell(2, 0, ref));
  EXPECT_EQ(TXLSCellMMU::GetXF(ref), 3);
  EXPECT_EQ(TXLSCellMMU::GetFormulaText(ref), "A1&\"x\"");
  EXPECT_EQ(TXLSCellMMU::GetFormulaString(ref), "x");

  // Row 5 has no cells yet; setting its style must create the row with a header of the default
  // height, 300.
  m.cells.SetRowStyle(5, 1);
  m.cells.SelectRow(5);
  const uint8_t* header = m.cells.BlockManager()->FindRow(5);
  ASSERT_NE(header, nullptr);
  // Within the 6-byte header the format is at offset 1 and the height at offset 4.
  EXPECT_EQ(Rd16(header + 1), 1);
  EXPECT_EQ(Rd16(header + 4), 300);
  m.cells.SetRowStyle(5, 2);
  // Replacing the row's style gives back the use of format 1 and counts format 2 once.
  EXPECT_EQ(xf1->Usage, 0);
  EXPECT_EQ(xf2->Usage, 1);
  m.cells.StoreFloat(3, 5, 7, 0);  // a cell in a row made by the row style keeps the header
  // The header is looked up again, since storing a cell may have moved the row's bytes.
  EXPECT_EQ(Rd16(m.cells.BlockManager()->FindRow(5) + 1), 2);
  ASSERT_TRUE(m.cells.FindCell(3, 5, ref));
}

// Iteration gives rows and columns in ascending order whatever the order of the stores, and steps
// over blocks without rows.
TEST(CellStore, RowsIterationAndClear) {
  Model m;
  m.cells.StoreFloat(3, 2, 1, 0);
  m.cells.StoreFloat(0, 2, 1, 0);
  m.cells.StoreFloat(200, 2, 1, 0);
  m.cells.StoreFloat(1, 700, 1, 0);  // blocks 1 is empty
  m.cells.SelectRow(900);
  // Adds a row with a header and no cells. GetOrAddRow takes the index within the selected block,
  // here 132, and the default header is then copied in.
  uint8_t* header = m.cells.BlockManager()->GetOrAddRow(900 % 256);
  std::memcpy(header, TXLSCellMMU::DefaultRowHeader, 6);
  std::vector<std::pair<int, int>> seen;
  for (bool row = m.cells.BeginIterate(0); row; row = m.cells.NextRow())
    while (m.cells.NextCell()) seen.emplace_back(m.cells.IterRow(), m.cells.IterCol());
  // Row 900 is visited by the outer loop too but adds nothing here, as it has no cells.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 0}, {2, 3}, {2, 200}, {700, 1}}));
  // Starting at a row that does not exist moves on to the next one that does, here from 3 to 700.
  EXPECT_TRUE(m.cells.BeginIterate(3));
  EXPECT_EQ(m.cells.IterRow(), 700);
  EXPECT_TRUE(m.cells.NextRow());
  EXPECT_EQ(m.cells.IterRow(), 900);
  // A row without cells still counts as a row: NextRow stops at it and NextCell ends at once.
  EXPECT_FALSE(m.cells.NextCell());
  EXPECT_FALSE(m.cells.NextRow());

  EXPECT_TRUE(m.cells.SelectRow(3));
  EXPECT_FALSE(m.cells.SelectRow(2));
  // After Clear no cell, extent, row or encoded byte may remain.
  m.cells.Clear();
  TXLSCellRef ref;
  EXPECT_FALSE(m.cells.FindCell(3, 2, ref));
  EXPECT_EQ(m.cells.CellExtent(), TXLSAreaRec{});
  EXPECT_FALSE(m.cells.BeginIterate(0));
  EXPECT_EQ(m.cells.EncodedBytes(), 0);
}

}  // namespace

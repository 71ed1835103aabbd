/*
 * Reads a source's column names and sample rows, keeps the selection of columns, and sets up the
 * reader and table structure for a conversion. PrepareConvert drives this for one file: it reads
 * the sample, checks the selection, matches columns by name and then configures the reader for the
 * run. FBound says which view counts: when it is set, DataReader and InitTableStruct go by the
 * binding, otherwise by SelectedColumns. StartRun and EndRun bracket a run, which replaces the
 * names, the sample and possibly the selection with those of the files read.
 */
#include "core/USourceOptions.h"

#include <new>

#include "core/UExceptionStat.h"
#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"

namespace {
constexpr int32_t SampleRowCount = 10;
}

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;

std::unique_ptr<TDataReader> TSourceOptions::TakeSourceReader() {
  FBoundReader.reset();
  // The move leaves FDataReader null, so the next SourceReader call creates a new reader.
  return std::move(FDataReader);
}

TTableStruct& TSourceOptions::TableStruct() {
  if (!FTableStruct) FTableStruct = CreateTableStruct();
  return *FTableStruct;
}

std::unique_ptr<TTableStruct> TSourceOptions::CreateTableStruct() {
  return std::make_unique<TTableStruct>();
}

TDataReader* TSourceOptions::SourceReader() {
  if (!FDataReader) FDataReader = CreateDataReader();
  return FDataReader.get();
}

TDataReader* TSourceOptions::DataReader() {
  TDataReader* reader = SourceReader();
  if (FBound) return FBoundReader.get();
  // Only the counts are compared. InitTableStruct makes the same choice in the same order, and the
  // two must stay in step, or the field names would no longer fit the values the reader delivers.
  if (SelectedColumns.size() == ColumnNames.size()) return reader;
  return FColumnAdapter.CreateReader(reader, &SelectedColumns);
}

std::string TSourceOptions::GetSourceFile() const { return std::string(); }

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  std::string columns;
  for (size_t i = 0; i < SelectedColumns.size(); ++i) {
    if (i) columns += "|";
    // Stored from 1, held from 0: a selection of "0" and "2" is written as "1|3", and LoadFromFile
    // subtracts the 1 again.
    columns += IntToStr(static_cast<int64_t>(StrToInt(SelectedColumns[i])) + 1);
  }
  TIniFile ini(fileName);
  ini.WriteString(section, "Columns", columns);
  ini.WriteBool(section, "MapColumns", MapColumns);
  const auto joined = [](const TStringList& names) {
    TStringList escaped;
    for (const std::string& name : names) escaped.push_back(EscapeMapName(name));
    return JoinStrings(escaped, "|");
  };
  const TStringList names = SessionSourceNames();
  if (names.empty()) {
    // The key is deleted, not just skipped: one left from an earlier save would be loaded as this
    // session's names.
    ini.DeleteKey(section, "SourceFields");
  } else {
    ini.WriteString(section, "SourceFields", joined(names));
  }
  // Left-out names are stored only beside source names, since BindColumns uses the stored ones
  // only when SourceFields is set.
  const TStringList excluded = names.empty() ? TStringList() : SessionExcludedNames();
  if (excluded.empty()) {
    ini.DeleteKey(section, "ExcludedSourceFields");
  } else {
    ini.WriteString(section, "ExcludedSourceFields", joined(excluded));
  }
}

TStringList TSourceOptions::SessionSourceNames() const {
  if (!SourceFields.empty()) return SourceFields;
  // A folder run read its files by the names of the first one; the column
  // names are the last file's by now.
  if (FRunNamesTaken) return FRunSourceFields;
  if (SelectedColumns.empty()) return ColumnNames;
  TStringList names;
  for (const std::string& entry : SelectedColumns) {
    const int64_t index = StrToInt(entry);
    // One bad index empties the whole list. Leaving out just that name would move the later names
    // to the wrong destination fields.
    if (index < 0 || size_t(index) >= ColumnNames.size()) return {};
    names.push_back(ColumnNames[size_t(index)]);
  }
  return names;
}

TStringList TSourceOptions::SessionExcludedNames() const {
  if (!SourceFields.empty()) return ExcludedSourceFields;
  if (FRunNamesTaken) return FRunExcludedFields;
  if (SelectedColumns.empty()) return {};
  // Marking first gives the names in source order, whatever the order of the selection. With
  // columns A, B, C and the selection "2", the result is A, B. An index outside the columns is
  // passed over here.
  std::vector<bool> selected(ColumnNames.size(), false);
  for (const std::string& entry : SelectedColumns) {
    const int64_t index = StrToInt(entry);
    if (index >= 0 && size_t(index) < ColumnNames.size()) selected[size_t(index)] = true;
  }
  TStringList names;
  for (size_t i = 0; i < ColumnNames.size(); ++i)
    if (!selected[i]) names.push_back(ColumnNames[i]);
  return names;
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  MapColumns = ini.ReadBool(section, "MapColumns", false);
  const auto names = [&](const char* key) {
    TStringList list;
    const std::string text = ini.ReadListString(section, key, "");
    // An absent or empty key gives an empty list, which the other methods read as a session
    // without stored names.
    if (!text.empty())
      for (const std::string& name : SplitExact(text, "|")) list.push_back(UnescapeMapName(name));
    return list;
  };
  SourceFields = names("SourceFields");
  ExcludedSourceFields = names("ExcludedSourceFields");
  const std::string columns = ini.ReadString(section, "Columns", "");
  if (columns.empty()) return;
  TStringList parts;
  SplitString(columns, "|", parts);
  TStringList selected;
  // "1|3" becomes "0" and "2". The range cannot be checked yet, as the columns are known only
  // after Refresh; CheckSelectedColumns does it then.
  for (const std::string& part : parts) selected.push_back(IntToStr(StrToInt(part) - 1));
  SelectedColumns = std::move(selected);
}

bool TSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TSourceOptions>(other);
  // The source names take no part, so two models that differ only in SourceFields or
  // ExcludedSourceFields are equal.
  return SelectedColumns == o.SelectedColumns && MapColumns == o.MapColumns;
}

void TSourceOptions::Refresh() {
  // The handlers go from the special to the general. An error that already has the right type
  // passes unchanged, and bad_alloc, itself a std::exception, must come before the last handler to
  // get its own text.
  try {
    ReadSample();
  } catch (const ESourceReadError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ESourceReadError(NotEnoughMemoryText);
  } catch (const std::exception& e) {
    // The source could not be read (a damaged file, too little memory):
    // its own failure, not one of the session that names it.
    throw ESourceReadError(e.what());
  }
}

void TSourceOptions::ReadSample() {
  // Emptied before the reader is opened, so a source that fails to open does not leave the
  // previous file's names and rows standing.
  ClearSample();
  ConfigSampleDataReader();
  TDataReader* reader = SourceReader();
  reader->OpenForSample(SampleRowCount);
  try {
    int32_t n = reader->RowCount();
    const int32_t c = reader->ColumnCount();
    if (c == 0) NoColumnsReason = reader->NoColumnsReason();
    for (int32_t col = 0; col < c; ++col) {
      ColumnNames.push_back(reader->ColumnName(col));
      if (ColumnNames.back().size() > kShownTextBytes)
        ColumnNames.back() = std::string(Utf8Head(ColumnNames.back(), kShownTextBytes));
    }
    // The reader may count more rows than the sample takes; with 500 rows, 10 are kept.
    if (n > SampleRowCount) n = SampleRowCount;
    for (int32_t row = 1; row <= n; ++row) {
      TStringList values;
      values.reserve(c);
      for (int32_t col = 0; col < c; ++col) values.emplace_back(Utf8Head(reader->ColumnValue(col), kShownTextBytes));
      SampleRows.push_back(std::move(values));
      // Next is called between rows only: three rows take two calls, and the reader is not moved
      // beyond the last row wanted.
      if (row < n) reader->Next();
    }
  } catch (...) {
    // Release the source before the failure goes on; it is the one that counts.
    try {
      reader->Close();
    } catch (...) {
    }
    throw;
  }
  reader->Close();
}

std::string TSourceOptions::GetDescription() const {
  return TDataConvertModel::GetDescription() + "\r\nSource:" + GetSourceDesc();
}

void TSourceOptions::ConfigSampleDataReader() { ConfigDataReader(); }

void TSourceOptions::InitTableStruct() {
  if (FBound) {
    // A binding can place columns differently from the selection, so its own names are used, and
    // this test has to come before the count comparison below.
    TableStruct().SetFieldNames(FBoundNames);
    return;
  }
  // With as many selected columns as there are columns the reader itself
  // runs, in source order; the structure must name the values it delivers.
  if (SelectedColumns.size() == ColumnNames.size()) {
    TableStruct().SetFieldNames(ColumnNames);
    return;
  }
  TableStruct().SetFieldNames(GetSelectedColumnNames());
}

void TSourceOptions::CheckSelectedColumns() {
  if (SelectedColumns.empty()) return;
  // Signed on purpose: without columns this is -1 and every index is refused, where the unsigned
  // size would wrap round to a huge number.
  const int64_t last = static_cast<int64_t>(ColumnNames.size()) - 1;
  for (const std::string& entry : SelectedColumns) {
    // A stored column 0 (index -1) names no column either.
    const int64_t index = StrToInt(entry);
    if (index > last || index < 0) {
      SelectedColumns.clear();
      // The clear has ended the life of the list's iterators and of entry, so the loop must not go
      // on. PrepareConvert then selects all columns.
      return;
    }
  }
}

bool TSourceOptions::HasHeader() { return true; }
void TSourceOptions::DoBeforePrepareConvert() {}
void TSourceOptions::InitTableStructForAllColumns() { InitTableStruct(); }

// Each step needs the one before. Refresh fills ColumnNames, the check holds the selection against
// them, BindColumns works with a selection that is in range and not empty unless the source has no
// columns, and the structure takes its names from the result. ConfigDataReader comes last because
// Refresh configured the same reader for the sample.
void TSourceOptions::PrepareConvert() {
  DoBeforePrepareConvert();
  Refresh();
  CheckSelectedColumns();
  if (SelectedColumns.empty()) SelectAllColumns();
  BindColumns();
  InitTableStruct();
  ConfigDataReader();
}

void TSourceOptions::StartRun() {
  FRunSourceFields.clear();
  FRunExcludedFields.clear();
  FRunNamesTaken = false;
  FPageKept = true;
  // These copies must be taken before the first PrepareConvert: its Refresh replaces names and
  // sample, and its checks may drop or fill the selection.
  FPageFile = GetSourceFile();
  FPageColumnNames = ColumnNames;
  FPageSampleRows = SampleRows;
  FPageNoColumnsReason = NoColumnsReason;
  FPageSelectedColumns = SelectedColumns;
}

void TSourceOptions::EndRun() {
  // A second call, or one without StartRun, does nothing; otherwise the lists emptied below would
  // overwrite the restored ones.
  if (!FPageKept) return;
  FPageKept = false;
  // The file is set before the lists, so that whatever a source changes in them here is replaced
  // by the kept values.
  if (!FPageFile.empty()) SetDataFile(FPageFile);
  // The names taken from the run's first file are not reset: SessionSourceNames goes on answering
  // them until the next StartRun.
  FBound = false;
  ColumnNames = std::move(FPageColumnNames);
  SampleRows = std::move(FPageSampleRows);
  NoColumnsReason = std::move(FPageNoColumnsReason);
  SelectedColumns = std::move(FPageSelectedColumns);
  // A moved-from list is valid, but its content is unspecified, hence the clears.
  FPageColumnNames.clear();
  FPageSampleRows.clear();
  FPageSelectedColumns.clear();
  // The structure still described the last file read. It stays empty until InitTableStruct names
  // its fields again.
  TableStruct().Clear();
}

bool TSourceOptions::IsMadeUpColumnName(const std::string&) const { return false; }

std::vector<int32_t> TSourceOptions::SelectionIndexes() const {
  std::vector<int32_t> indexes;
  indexes.reserve(SelectedColumns.size());
  for (const std::string& entry : SelectedColumns) indexes.push_back(StrToInt(entry));
  return indexes;
}

void TSourceOptions::BindColumns() {
  FBound = false;
  // Without a header the columns have no names but their positions. A run
  // into many destinations reads each file as its own item map says: by the
  // names the stored map gives, or as the file has them where it has none.
  if (!HasHeader()) return;
  if (SetType == "SetTypeNToN" && SourceFields.empty()) return;
  const TStringList* names = &SourceFields;
  const TStringList* excluded = &ExcludedSourceFields;
  if (SourceFields.empty()) {
    // A session saved without source names: one file runs as it always did;
    // the files of a folder run after the first the run reads.
    if (SetType != "SetTypeNTo1") return;
    // The first file sets the names and needs no binding, as they come from its own selection.
    // From the second file on, columns are matched against them.
    if (!FRunNamesTaken) {
      FRunSourceFields = GetSelectedColumnNames();
      FRunExcludedFields = SessionExcludedNames();
      FRunNamesTaken = true;
      return;
    }
    names = &FRunSourceFields;
    excluded = &FRunExcludedFields;
  }
  const std::vector<int32_t> selection = SelectionIndexes();
  TColumnBinding binding = BindColumnsByName(*names, *excluded, ColumnNames, selection,
                                             [this](const std::string& name) { return IsMadeUpColumnName(name); });
  CheckSharedColumn(binding, *names);
  // The columns stand where the selection expects them, so DataReader can go by the selection. If
  // the names were found at 1 and 0 while the selection is 0, 1, the lists differ and the bound
  // reader takes over.
  if (binding.Columns == selection) return;
  // Copied first, since the next line moves the binding away.
  FBoundNames = binding.Names;
  FBoundReader = std::make_unique<TBoundColumnDataReader>(SourceReader(), std::move(binding));
  FBound = true;
}

namespace {

// The names quoted and joined, the first few of a long list.
std::string ShortNameList(const TStringList& names) {
  constexpr size_t kShown = 8;
  constexpr size_t kNameBytes = 40;
  std::string text;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) {
    std::string name(Utf8Head(names[i], kNameBytes));
    // A shorter result means that Utf8Head cut the name.
    if (name.size() < names[i].size()) name += "...";
    text += (i ? ", \"" : "\"") + name + "\"";
  }
  // Ten names give the first eight, followed by "and 2 more".
  if (names.size() > kShown) text += " and " + IntToStr(int64_t(names.size() - kShown)) + " more";
  return text.empty() ? std::string("no name") : text;
}

}  // namespace

void TSourceOptions::CheckSharedColumn(const TColumnBinding& binding, const TStringList& sessionNames) const {
  // A file without columns holds no records: its run says so.
  if (ColumnNames.empty() || binding.SessionColumns == 0) return;
  // Only the first SessionColumns entries stand for columns of the session; one of them with an
  // index of 0 or more is enough to accept the file.
  for (size_t k = 0; k < binding.SessionColumns && k < binding.Columns.size(); ++k)
    if (binding.Columns[k] >= 0) return;
  // Not one of the session's columns: its values would all go under other
  // names (a file without its header line gives its first row as names).
  const std::string file = GetSourceFile();
  throw Exception("The file \"" + (file.empty() ? GetSourceDesc() : file) +
                  "\" has none of the session's columns: its columns are named " + ShortNameList(ColumnNames) +
                  ", the session's " + ShortNameList(sessionNames) + ". Nothing of it was imported.");
}

void TSourceOptions::SelectAllColumns() {
  SelectedColumns.clear();
  for (size_t i = 0; i < ColumnNames.size(); ++i) SelectedColumns.push_back(IntToStr(i));
}

void TSourceOptions::ClearSelectedColumns() { SelectedColumns.clear(); }

void TSourceOptions::AddSelectedColumn(int32_t index) { SelectedColumns.push_back(IntToStr(index)); }

bool TSourceOptions::IsColumnSelected(int32_t index) const { return IndexOfSelectedColumn(index) >= 0; }

int32_t TSourceOptions::IndexOfSelectedColumn(int32_t index) const {
  // Entries are compared as text, so an entry "01" does not count as column 1.
  const std::string text = IntToStr(index);
  for (size_t i = 0; i < SelectedColumns.size(); ++i)
    if (SelectedColumns[i] == text) return static_cast<int32_t>(i);
  return -1;
}

std::vector<int32_t> TSourceOptions::SelectedPositions(size_t columns) const {
  // With three columns and the selection "2", "0", "2" the result is 1, -1, 0: column 0 is second,
  // column 1 is not selected, and the repeated "2" does not replace its first place.
  std::vector<int32_t> positions(columns, -1);
  for (size_t i = 0; i < SelectedColumns.size(); ++i) {
    // Only the exact decimal text of an index names it, as in
    // IndexOfSelectedColumn; the first entry of an index counts.
    const std::string& entry = SelectedColumns[i];
    const int64_t index = StrToIntDef(entry, -1);
    if (index < 0 || size_t(index) >= columns || IntToStr(index) != entry) continue;
    if (positions[size_t(index)] < 0) positions[size_t(index)] = int32_t(i);
  }
  return positions;
}

int32_t TSourceOptions::SelectedColumnCount() const { return static_cast<int32_t>(SelectedColumns.size()); }
int32_t TSourceOptions::OriginColumnCount() const { return static_cast<int32_t>(ColumnNames.size()); }

void TSourceOptions::ClearColumnsIfNotMapped() {
  if (!MapColumns) SelectedColumns.clear();
}

void TSourceOptions::ClearSample() {
  // A binding belongs to the columns dropped here. Until BindColumns sets one again, DataReader
  // goes by the selection.
  FBound = false;
  ColumnNames.clear();
  SampleRows.clear();
  NoColumnsReason.clear();
  TableStruct().Clear();
}

TStringList TSourceOptions::GetSelectedColumnNames() const {
  TStringList names;
  for (const std::string& entry : SelectedColumns) {
    const int32_t index = StrToInt(entry);
    // Raises where SessionSourceNames answers an empty list. Within PrepareConvert,
    // CheckSelectedColumns runs first to drop such a selection.
    if (index < 0 || static_cast<size_t>(index) >= ColumnNames.size()) RaiseListIndexError(index);
    names.push_back(ColumnNames[index]);
  }
  return names;
}

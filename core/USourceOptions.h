#pragma once
// Base of every source-side option model: the user's choice of columns, the
// column names and sample rows read from the source, the table structure
// guessed from them, and the row reader the concrete source creates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/UColumnBinding.h"
#include "core/UDataConvertModel.h"
#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UStringList.h"
#include "core/UTableStruct.h"

// The source of a session could not be read while the session was loaded:
// the run's failure, not the session file's.
BRINDLECAST_DECLARE_EXCEPTION(ESourceReadError, Exception);

class TSourceOptions : public TDataConvertModel {
 public:
  TSourceOptions();
  ~TSourceOptions() override;

  // "SetType1To1"; the source set of the many-file modes sets "SetTypeNTo1"
  // or "SetTypeNToN".
  std::string SetType = "SetType1To1";
  std::string SourceName;
  std::string ItemName;
  // The user chose the columns; false means all columns.
  bool MapColumns = false;
  // 0-based indexes of the chosen columns as decimal texts, in chosen order.
  TStringList SelectedColumns;
  TStringList ColumnNames;
  TSampleRows SampleRows;
  // Read with the sample: why the source's records give no column (see
  // TDataReader::NoColumnsReason), or empty.
  std::string NoColumnsReason;
  // The source names of the session's columns, one per destination field
  // and in their order: a run finds each column of its file by this name
  // (see UColumnBinding.h). Empty for a session saved without them.
  TStringList SourceFields;
  // Columns of the source that the session leaves out, by name: a file's
  // column of such a name stays out, where a column the session does not
  // know is stored under its own name.
  TStringList ExcludedSourceFields;

  // "Columns" (selected indexes + 1 joined by "|"), "MapColumns",
  // "SourceFields" (the session's source names, see SessionSourceNames, each
  // escaped as in a fields-map text and joined by "|") and, when the
  // session leaves columns out, "ExcludedSourceFields" (likewise).
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Same selection in the same order and the same MapColumns.
  bool Equals(const TDataConvertModel& other) const override;
  // Column names and up to 10 sample rows, read through the reader. A
  // failure to read the source raises ESourceReadError with its message.
  void Refresh() override;
  // The base text + CR LF + "Source:" + GetSourceDesc.
  std::string GetDescription() const override;

  // The table structure (created on first use by CreateTableStruct).
  TTableStruct& TableStruct();
  // The reader for the run: the source's reader itself when every column is
  // selected, else a column-subset decorator over it (valid until the next
  // call).
  virtual TDataReader* DataReader();
  // The source's own reader (created on first use by CreateDataReader).
  TDataReader* SourceReader();

  virtual std::unique_ptr<TTableStruct> CreateTableStruct();
  virtual std::unique_ptr<TDataReader> CreateDataReader() = 0;
  // Hands the options to the reader for a run.
  virtual void ConfigDataReader() = 0;
  virtual void ConfigSampleDataReader();
  // Field names of the table structure := the names of the columns the
  // reader for the run presents: the selected ones in selection order, or
  // all in source order when the reader itself runs (see DataReader).
  virtual void InitTableStruct();
  // Drops the whole selection when one index is beyond the columns (or
  // negative).
  virtual void CheckSelectedColumns();
  virtual bool HasHeader();
  virtual void DoBeforePrepareConvert();
  virtual void InitTableStructForAllColumns();
  virtual std::string GetSourceDesc() const = 0;
  // The file name without folder.
  virtual std::string GetSourceFileName() const = 0;
  virtual void SetDataFile(const std::string& fileName) = 0;
  virtual void SetSourceParam(const std::string& name, const std::string& value) = 0;
  virtual std::string GetSourceParam(const std::string& name) const = 0;
  // The local file a file source reads (for a URL source the file it is
  // downloaded to); empty for sources that are not files.
  virtual std::string GetSourceFile() const;

  // DoBeforePrepareConvert, Refresh, CheckSelectedColumns, all columns when
  // none is selected, InitTableStruct, ConfigDataReader.
  void PrepareConvert();
  void SelectAllColumns();
  void ClearSelectedColumns();
  void AddSelectedColumn(int32_t index);
  bool IsColumnSelected(int32_t index) const;
  int32_t IndexOfSelectedColumn(int32_t index) const;
  // For each of the first `columns` columns its place in the selection, or
  // -1: the lookup of IndexOfSelectedColumn for every column in one pass.
  std::vector<int32_t> SelectedPositions(size_t columns) const;
  int32_t SelectedColumnCount() const;
  int32_t OriginColumnCount() const;
  void ClearColumnsIfNotMapped();
  // Empties ColumnNames, SampleRows and the table structure.
  void ClearSample();
  TStringList GetSelectedColumnNames() const;
  // SourceFields, or where none are set the names a folder run took from
  // its first file, else the names of the selected columns (of all columns
  // when none is selected); empty when the selection names a column the
  // source does not have.
  TStringList SessionSourceNames() const;
  // ExcludedSourceFields where SourceFields are set, else the names of the
  // columns the selection leaves out.
  TStringList SessionExcludedNames() const;
  // A run of many files into one destination starts: a session without
  // source names takes those of the run's first file it reads. The file the
  // pages show, its column names, sample rows and the selection are kept
  // for EndRun.
  void StartRun();
  // The run ended: the file, names, sample and selection are again those
  // the pages showed before it, not the last file's the run read (the
  // target page's rows and the saved session follow them).
  void EndRun();

 protected:
  // The source's own reader handed out (none is left), the bound reader
  // that wraps it freed first: for an owner whose reader is costly to free.
  std::unique_ptr<TDataReader> TakeSourceReader();
  // True for a column name the reader made for a column without one in the
  // file: where a later file lacks such a column, its field is left out.
  virtual bool IsMadeUpColumnName(const std::string& name) const;

 private:
  void ReadSample();
  // Finds the session's columns in the file read by name, where they do
  // not stand where the selection puts them (see UColumnBinding.h): the
  // reader for the run then presents them in the session's order.
  void BindColumns();
  // Raises where the file read has not one of the session's columns (by
  // name): the file named and both name lists said.
  void CheckSharedColumn(const TColumnBinding& binding, const TStringList& sessionNames) const;
  std::vector<int32_t> SelectionIndexes() const;
  TStringList FRunSourceFields;
  TStringList FRunExcludedFields;
  bool FRunNamesTaken = false;
  // What the pages showed when the run started (see StartRun).
  bool FPageKept = false;
  std::string FPageFile;
  TStringList FPageColumnNames;
  TSampleRows FPageSampleRows;
  std::string FPageNoColumnsReason;
  TStringList FPageSelectedColumns;
  bool FBound = false;
  TStringList FBoundNames;
  std::unique_ptr<TBoundColumnDataReader> FBoundReader;
  std::unique_ptr<TTableStruct> FTableStruct;
  std::unique_ptr<TDataReader> FDataReader;
  TPartColumnDataReaderAdapter FColumnAdapter;
};

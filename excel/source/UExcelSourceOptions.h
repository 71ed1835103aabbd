#pragma once
// The option model of an Excel source: the workbook (file or URL), the sheet
// to read ("ALL" for every listed sheet) and whether its first row holds the
// field names; it creates the adaptive Excel reader and configures it for a
// run.
#include <memory>
#include <string>

#include "core/UFileSourceOptions.h"
#include "excel/source/UExcelReader.h"

class TExcelSourceOptions : public TFileSourceOptions {
 public:
  // A workbook read in takes seconds to free: its reader is freed on a
  // thread of its own.
  ~TExcelSourceOptions() override;
  // A sheet name or "ALL".
  std::string Sheet;
  bool Header = false;

  // The source's reader (created on first use, owned by the base).
  TExcelReader& ExcelReader();

  // Sheet := name; unless it is "ALL" (any case), ItemName := the name with
  // every "$" removed.
  void SetSheet(const std::string& name);

  // The inherited keys, then "Sheet" (a name quoted with "'" at both ends
  // gets one more pair of quotes) and "Header" ("-1" or "0").
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The inherited keys, then "Sheet" (its "'" quotes removed) and "Header"
  // (missing: False).
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The same Sheet (case counts) and Header, then the inherited comparison.
  bool Equals(const TDataConvertModel& other) const override;
  std::unique_ptr<TDataReader> CreateDataReader() override;
  // Hands the file, the sheet and Header to the reader. In a many-to-many
  // import a file without the saved sheet is read from its first listed
  // sheet; elsewhere the missing sheet fails when the reader opens. Unless
  // the sheet is "ALL", ItemName := the reader's sheet name.
  void ConfigDataReader() override;
  bool HasHeader() override;
  // A named sheet the workbook does not list leaves no columns and no
  // samples, so a saved session still opens (its page says the sheet is
  // gone); the run then fails the item when the reader opens, and never
  // reads another sheet in its place. Otherwise as the base.
  void Refresh() override;
  // Sheet names one (not "ALL") that the existing workbook lists neither
  // under that name nor with "$" added or removed; never in a
  // many-to-many import, which reads such a workbook's first sheet.
  bool IsSheetMissing();
  // The URL when one is set; else the file, + " sheet: " + Sheet when a
  // sheet is named.
  std::string GetSourceDesc() const override;
};

// Registers the classes of this module by their qualified names.
void RegisterExcelSourceOptionsClasses();

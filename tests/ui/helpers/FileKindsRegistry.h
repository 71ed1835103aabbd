#pragma once
// A class registry for the kinds the product's own registry does not name:
// the product's tables plus the destination type "Table" (one delimited
// file, with the grid preview on the summary page) and "TableSet" (one file
// per item in a folder), the small export kind "Csv" that writes them, and,
// on request, the show-data-source wrapper around the text source page.
#include <QComboBox>
#include <memory>
#include <string>

#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/destinations/UFileDestController.h"
#include "ui/destinations/model/UFileDestOptions.h"
#include "ui/framework/UWizardDlg.h"

// The export kind "Csv": a delimited text file with an optional header line
// of the destination's field names. Keys "CsvDelimiter", "CsvHeader".
class TCsvExportOptions : public TFileExportOptions {
 public:
  std::string Delimiter = ",";
  bool Header = true;
  std::string SourceName;  // the item's source, for the description

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void Assign(const TFileExportOptions& other) override;
  void CreateWriter() override;
  void ConfigWriter() override;
  void SetSourceName(const std::string& name) override { SourceName = name; }
  std::string GetDesc() const override { return "Csv (" + Delimiter + ")"; }
  std::string GetFileKind() const override { return "Csv"; }
  std::string GetFileExt() const override { return "csv"; }
};

class TCsvExportUIPackage : public TPartUIPackage {
 public:
  QComboBox* DelimiterBox = nullptr;  // "cbbCsvDelimiter"
  void Bind(QWidget* page) override;
};

class TCsvExportController : public TFileExportController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  // The view, then the change that tells the page the file kind.
  void InitUI() override;
  void LoadOptionsToView() override;
  void SaveViewToOptions() override;
  std::string LastDataFile;

  void DataFileChanged(const std::string& fileName) override { LastDataFile = fileName; }

 private:
  TCsvExportOptions* FCsv = nullptr;
  TCsvExportUIPackage* FPackage = nullptr;
};

// The destination page of "Table": file, encoding, the Csv kind's delimiter
// and the field map.
class TTestFileDestDlg : public TWizardDlg {
 public:
  explicit TTestFileDestDlg(QWidget* parent = nullptr);
};

// The destination page of "TableSet": folder, encoding and delimiter.
class TTestFolderDestDlg : public TWizardDlg {
 public:
  explicit TTestFolderDestDlg(QWidget* parent = nullptr);
};

class TFileKindsSessionObjectFactory : public TBrindlecastSessionObjectFactory {
 public:
  // With wrapTextSources the text kinds' source page is the show-data-source
  // wrapper around the text page, which gets a data grid.
  // The product's tables are filled by the base; the test kinds are added
  // to them here.
  explicit TFileKindsSessionObjectFactory(bool wrapTextSources);

  std::unique_ptr<TObject> NewDlg(const std::string& itemType, const std::string& pageKind) override;
  std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions& options) override;
  // The many-to-many columns of "TableSet": each included file goes to a
  // file named after it ("To Be Created"); no field map per item.
  std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions() override;
  std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string& destType) override;
  std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string& destType) override;

  static constexpr const char* FileToTableType = "FileToTable";
  static constexpr const char* FileSetToTableSetType = "FileSetToTableSet";
  // The many-to-many columns are the Table ones (the registry with wrapped
  // text sources keeps the MongoDB ones).
  bool TableColumns() const { return !FWrapTextSources; }

 private:
  bool FWrapTextSources;
};

// Registers the Csv kind's classes and the test field map (once).
void RegisterFileKindsTestClasses();

// Makes the factory the process-wide one for its lifetime.
class TFactoryScope {
 public:
  explicit TFactoryScope(TConvertSessionObjectFactory& factory);
  ~TFactoryScope();

 private:
  TConvertSessionObjectFactory* FPrevious;
};

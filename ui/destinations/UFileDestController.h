#pragma once
// The file destination's page parts and controllers: the data-file box with
// its encoding, the export kind's part beside it, the controller that keeps
// them in the file destination options, proposes a file name from the source
// and shows the written file.
#include <QComboBox>
#include <memory>
#include <string>

#include "core/UConvertSessionObjectFactory.h"
#include "ui/destinations/model/UFileDestOptions.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UStepControllers.h"

// Base of the export kinds' controllers.
class TFileExportController : public TDataConvertController {
 public:
  virtual void DataFileChanged(const std::string& fileName) { (void)fileName; }
  virtual void SourceChanged(TSourceOptions* sourceOptions) { (void)sourceOptions; }
};

class TDestFileUIPackage : public TPartUIPackage {
 public:
  TFilenameComboEdit* FileEdit = nullptr;  // "edtDataFile", optional
  QComboBox* EncodingBox = nullptr;        // "cbbEncoding", required
  void Bind(QWidget* page) override;
};

class TFileDestUIPackage : public TPartUIPackage {
 public:
  TFileDestUIPackage(TConvertSessionObjectFactory& factory, const std::string& destType);
  ~TFileDestUIPackage() override;
  TDestFileUIPackage& DestFilePackage() { return *FDestFilePackage; }
  TPartUIPackage& ExportPackage() { return *FExportPackage; }
  void Bind(QWidget* page) override;

 private:
  std::unique_ptr<TDestFileUIPackage> FDestFilePackage;
  std::unique_ptr<TPartUIPackage> FExportPackage;
};

class TDestFileView : public TDataConvertView {
 public:
  static constexpr const char* RecentListKey = "Software\\Quenlark\\Brindlecast\\FileList";

  explicit TDestFileView(TDestFileUIPackage& package);

  std::string GetFileName() const;
  void SetFileName(const std::string& name);
  std::string GetEncoding() const;
  // Selects the item with that text (none when no item has it).
  void SetEncoding(const std::string& encoding);

  // A name is given and the file exists or can be created (a new one gets
  // one empty line); the message box and the focus on the box otherwise.
  bool Validate() override;
  // Default extension and filter of the kind; an extension in the current
  // name is replaced.
  void SetFileKind(const std::string& kind);
  // The name made safe and lower-cased, in the current name's folder (or
  // Documents) with the box's default extension.
  void SuggestFileName(const std::string& name);

  TDestFileUIPackage& Package;
};

class TDestFileController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  void LoadOptionsToView() override;
  void SaveViewToOptions() override;
  void SuggestFileName(const std::string& name);
  void SetFileKind(const std::string& kind);
  TDestFileView* FileView() const { return FFileView; }
  TDestFileOptions* FileOptions() const { return FFileOptions; }

 private:
  void TakeDefaultFile();
  TDestFileOptions* FFileOptions = nullptr;
  TDestFileView* FFileView = nullptr;
};

class TFileDestController : public TDestController {
 public:
  TFileDestController(TConvertSessionObjectFactory& factory, const std::string& destType);
  ~TFileDestController() override;

  const std::string DestType;
  TDestFileController& DataFileController() { return *FDataFileController; }
  TFileExportController& ExportController() { return *FExportController; }
  TFileDestOptions* FileDestOptions() const { return FFileDest; }

  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  // A name from the source (its item name for a shared destination, else
  // its name); never the source file itself ("_1" appended then).
  void SourceChanged() override;
  // The viewer for text kinds; "Excel" and "Html" open in the desktop's
  // program.
  void ViewData() override;

 private:
  void DataFileChanged(QObject* sender);
  void ExportChanged(QObject* sender);

  std::unique_ptr<TDestFileController> FDataFileController;
  std::unique_ptr<TFileExportController> FExportController;
  TFileDestOptions* FFileDest = nullptr;
};

// Registers the creators of the file and folder destinations' UI classes.
void RegisterFileDestUIClasses();

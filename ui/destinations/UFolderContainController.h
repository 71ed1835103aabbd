/*
 * Declares the UI side of a destination that writes into a folder, with its encoding, next to the
 * settings of one export kind. Packages find the page's controls, views read and write them, and
 * controllers carry the values to and from the options. The package and the controller at the top
 * each own a folder half and an export half, and the two export halves are created for the same
 * destination type.
 */
#pragma once
// The folder destination of a many-to-many run: the folder box with its
// encoding, the export kind's part beside it, and the controllers that keep
// them in the folder container options.
#include <QComboBox>
#include <memory>
#include <string>

#include "core/UConvertSessionObjectFactory.h"
#include "ui/destinations/UFileDestController.h"
#include "ui/destinations/model/UFolderContainOptions.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UItemSetControllers.h"

class TDestFolderUIPackage : public TPartUIPackage {
 public:
  TDirectoryComboEdit* FolderEdit = nullptr;  // "edtDataFolder", required
  QComboBox* EncodingBox = nullptr;           // "cbbEncoding", required
  void Bind(QWidget* page) override;
};

class TFolderContainUIPackage : public TPartUIPackage {
 public:
  TFolderContainUIPackage(TConvertSessionObjectFactory& factory, const std::string& destType);
  ~TFolderContainUIPackage() override;
  TDestFolderUIPackage& FolderPackage() { return *FFolderPackage; }
  TPartUIPackage& ExportPackage() { return *FExportPackage; }
  void Bind(QWidget* page) override;

 private:
  // Both halves are owned here; the accessors above return references that are valid as long as
  // this package lives.
  std::unique_ptr<TDestFolderUIPackage> FFolderPackage;
  std::unique_ptr<TPartUIPackage> FExportPackage;
};

class TDestFolderView : public TDataConvertView {
 public:
  static constexpr const char* RecentListKey = "Software\\Quenlark\\Brindlecast\\FileFolderList";
  // The box starts at Documents + "/export_tables", which is created when
  // missing.
  explicit TDestFolderView(TDestFolderUIPackage& package);
  std::string GetFolder() const { return Package.FolderEdit->Directory(); }
  void SetFolder(const std::string& folder) { Package.FolderEdit->SetDirectory(folder); }
  std::string GetEncoding() const { return Package.EncodingBox->currentText().toStdString(); }
  void SetEncoding(const std::string& encoding);
  // A reference, not a copy: the package must outlive the view, whose change handlers and
  // accessors use its controls.
  TDestFolderUIPackage& Package;
};

class TDestFolderController : public TDestController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  void LoadOptionsToView() override;
  void SaveViewToOptions() override;
  // Does nothing, so a request to view the data has no effect at this level.
  void ViewData() override {}
  TDestFolderView* FolderView() const { return FFolderView; }

 private:
  // Not owned. Null until SetOptions gets a model, and null again after SetOptions(nullptr).
  TDestFolderOptions* FFolderOptions = nullptr;
  // The view that InitUI handed to SetView, kept here with its own type; null before InitUI.
  TDestFolderView* FFolderView = nullptr;
};

class TFolderContainController : public TDestSetContainController {
 public:
  TFolderContainController(TConvertSessionObjectFactory& factory, const std::string& destType);
  ~TFolderContainController() override;

  const std::string DestType;
  TDestFolderController& FolderController() { return *FFolderController; }
  TFileExportController& ExportController() { return *FExportController; }

  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  void SourceChanged(TSourceOptions* sourceOptions) override;

 private:
  // These own the controllers that the base knows as sub-controllers, so the destructor has to
  // clear the base's list before they go.
  std::unique_ptr<TDestFolderController> FFolderController;
  std::unique_ptr<TFileExportController> FExportController;
};

void RegisterFolderContainUIClasses();

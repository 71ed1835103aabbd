#pragma once
// The text source page's controllers: the file choice, the parse settings
// and the text source controller that owns both and joins them to the text
// source options.
#include <memory>
#include <string>

#include "sources/UTxtSourceOptions.h"
#include "ui/source/UTxtSourceUIPackage.h"

class TTxtFileChoiceController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  // The box into the file-choice model.
  void SaveViewToOptions() override;
  // The model's file into the box and checked, quietly.
  void LoadOptionsToView() override;
  TTxtFileChoiceView* FileView() const { return FFileView; }
  TTxtFileChoiceOptions* FileOptions() const { return FFileOptions; }

 private:
  TTxtFileChoiceView* FFileView = nullptr;
  TTxtFileChoiceOptions* FFileOptions = nullptr;
};

class TTxtParseController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  // The file is reset, detected and previewed; then the change handling.
  void SetFileName(const std::string& fileName);
  void SaveViewToOptions() override;
  // The saved file as a new one, the saved start row with the events on,
  // then the other saved settings quietly.
  void LoadOptionsToView() override;
  TTxtParseView* ParseView() const { return FParseView; }
  TTxtParseOptions* ParseOptions() const { return FParseOptions; }

 private:
  TTxtParseView* FParseView = nullptr;
  TTxtParseOptions* FParseOptions = nullptr;
};

class TTxtSourceController : public TSourceController {
 public:
  TTxtSourceController();
  ~TTxtSourceController() override;

  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  void InitUIForSubControllers() override;
  // Base behaviour; the file choice then takes no part in checks, saving and
  // loading (the folder brings the file).
  void SetSetType(const std::string& setType) override;
  void SetSourceFile(const std::string& fileName) override;

  TTxtFileChoiceController& FileChoiceController() { return *FFileChoice; }
  TTxtParseController& ParseController() { return *FParse; }
  TTxtSourceOptions* TxtOptions() const { return FTxtOptions; }

 private:
  // A file was chosen: names, both file fields of the options, the parse part.
  void FileChanged(QObject* sender);
  // The parse model changed: the options reload their columns and samples.
  void ParseChanged(QObject* sender);

  std::unique_ptr<TTxtFileChoiceController> FFileChoice;
  std::unique_ptr<TTxtParseController> FParse;
  TTxtSourceOptions* FTxtOptions = nullptr;
  TTxtSourceUIPackage* FPackage = nullptr;
};

// Registers the text page's package and controller by qualified name.
void RegisterTxtSourcePageClasses();

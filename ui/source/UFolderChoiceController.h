#pragma once
// Joins the folder choice page to the folder choice options of a
// many-file source set.
#include "ui/source/UFolderChoiceUIPackage.h"
#include "ui/source/model/UFolderChoiceOptions.h"

class TFolderChoiceController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  // Folder, filter, recursion, moving and the move-to folder into the
  // options.
  void SaveViewToOptions() override;
  // The saved values quietly ("Please select a data folder." for a blank
  // folder), the labels from the options' scan; the page's own scanner
  // stays reset, so Next scans again.
  void LoadOptionsToView() override;

  TFolderChoiceOptions* FolderOptions() const { return FFolderOptions; }
  TFolderChoiceView* FolderView() const { return FFolderView; }

 private:
  TFolderChoiceOptions* FFolderOptions = nullptr;
  TFolderChoiceView* FFolderView = nullptr;
};

// Registers the page's package and controller by qualified name.
void RegisterFolderChoicePageClasses();

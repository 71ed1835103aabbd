#pragma once
// What the source pages share: the data-file box bound by set type, the
// recent-list keys, and the controller frame (checked casts of the model and
// the UI part, quiet loading).
#include <QLabel>
#include <memory>
#include <string>

#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UStepControllers.h"

// Which page's rule binds the file box.
enum class TFileBoxPage { Text, Excel, Tree };

struct TFileBoxBinding {
  TFilenameComboEdit* DataFile = nullptr;  // "edtDataFile"
  QLabel* FileSize = nullptr;              // "lblFileSize" (text page)
  QLabel* DataFileLabel = nullptr;         // "lblDataFile" (many-file modes)
};

// One file ("SetType1To1"): the file box (and the text page's size label)
// strictly. Many files: the text and Excel pages look them up leniently, the
// XML and JSON pages strictly; the file box is disabled and the size label
// hidden, since the folder's first file is shown.
TFileBoxBinding BindFileBox(QWidget* page, TFileBoxPage kind, const std::string& setType);

// "Software\Quenlark\Brindlecast\" + list name.
std::string RecentListKey(const std::string& listName);
// The text page's list: default extension + "list", "csvlist" without one.
std::string TextRecentListName(const std::string& defaultExt);

// The frame of a source page's controller over its options class, package
// class and view class (constructed over the package).
template <class TOptions, class TPackage, class TView>
class TSourcePageController : public TSourceController {
 public:
  void SetOptions(TDataConvertModel* model) override {
    TSourceController::SetOptions(model);
    FPageOptions = model ? &CheckedCast<TOptions>(*model) : nullptr;
  }
  void InitUI() override {
    auto& part = CheckedCast<TPackage>(*UIPart());
    auto view = std::make_unique<TView>(part);
    FPageView = view.get();
    SetView(std::move(view));
  }
  // The registered events are off while the values go in.
  void LoadOptionsToView() override {
    TDataConvertView::TQuiet quiet(View());
    LoadValues();
  }

 protected:
  virtual void LoadValues() = 0;
  TOptions* PageOptions() const { return FPageOptions; }
  TView* PageView() const { return FPageView; }

 private:
  TOptions* FPageOptions = nullptr;
  TView* FPageView = nullptr;
};

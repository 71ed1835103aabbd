#pragma once
// The eight UI parts of a wizard (source area, destination area, item map,
// field map, preview, rows selection, run, run settings), and the two small
// parts of the summary page with their controllers: which rows to convert,
// and the errors to allow with the run log.
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <memory>

#include "core/UConvertMiscOptions.h"
#include "core/UConvertRowsSelectOptions.h"
#include "core/UConvertTypeOptions.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UUIPackage.h"

class TConvertSessionObjectFactory;

class TConvertRowsSelectUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* page) override;
  QComboBox* cbbConvertRows = nullptr;
  QSpinBox* edtConvertRows = nullptr;
  QSpinBox* edtSkipRows = nullptr;
  QLabel* lblSkipRows = nullptr;
};

class TConvertMiscUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* page) override;
  QSpinBox* edtErrorsToAllow = nullptr;
  TFilenameComboEdit* edtLogFile = nullptr;
};

class TConvertRowsSelectView : public TDataConvertView {
 public:
  explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage& part);
  // The row count, skip edit and its label show exactly when "All" is not
  // chosen.
  void ConvertRowsChange(QObject* sender);
  void ValueChange(QObject* sender);
  TConvertRowsSelectUIPackage& Part;
};

class TConvertRowsSelectController : public TDataConvertController {
 public:
  void InitUI() override;
  void SetOptions(TDataConvertModel* model) override;
  void SaveViewToOptions() override;
  void LoadOptionsToView() override;
  TConvertRowsSelectOptions* RowsOptions = nullptr;  // not owned
  TConvertRowsSelectView* RowsView() const { return static_cast<TConvertRowsSelectView*>(View()); }
};

class TConvertMiscController : public TDataConvertController {
 public:
  // The log file is chosen with the browse button only; it starts as the
  // program's data folder + today's "yyyymmdd" + ".log".
  void InitUI() override;
  void SetOptions(TDataConvertModel* model) override;
  void SaveViewToOptions() override;
  void LoadOptionsToView() override;
  // A log file that cannot be created is refused with a message and the
  // name emptied.
  void LogFileChange(QObject* sender);
  TConvertMiscOptions* MiscOptions = nullptr;  // not owned
  TConvertMiscUIPackage* Part = nullptr;
};

class TConvertUIPackage : public TUIPackage {
 public:
  TConvertUIPackage(TConvertSessionObjectFactory& factory, const TConvertTypeOptions& options);
  ~TConvertUIPackage() override;
  // Every part to one page (the wizards bind each part to its own page).
  void Bind(QWidget* page) override;

  const TConvertTypeOptions& ConvertTypeOptions;
  std::unique_ptr<TPartUIPackage> SourceAreaPackage;
  std::unique_ptr<TPartUIPackage> DestAreaPackage;
  std::unique_ptr<TPartUIPackage> ItemMapPackage;
  std::unique_ptr<TPartUIPackage> FieldMapPackage;
  std::unique_ptr<TPartUIPackage> PreviewPackage;
  std::unique_ptr<TConvertRowsSelectUIPackage> RowsSelectPackage;
  std::unique_ptr<TPartUIPackage> ExecutePackage;
  std::unique_ptr<TConvertMiscUIPackage> MiscPackage;
};

// The UI package of the many-files-into-many-collections wizard: the run
// page's per-item result grid reads the Map Items page's column layout.
class TBatchConvertUIPackage : public TConvertUIPackage {
 public:
  TBatchConvertUIPackage(TConvertSessionObjectFactory& factory, const TConvertTypeOptions& options);
};

// Hands the run part's result grid (when it has one) the item map part's
// column layout.
void ShareItemMapColumnConfig(TPartUIPackage* executePart, TPartUIPackage* itemMapPart);

// Registers the creators of the wizard parts, controllers and wizards.
void RegisterConvertUIClasses();

#pragma once
// The run page's parts of the many-file runs: besides the progress display,
// either a grid of per-item results ("grdTables") or a second progress bar
// that counts the items.
#include <QLabel>
#include <QProgressBar>
#include <memory>

#include "ui/framework/UGrid.h"
#include "ui/framework/UItemMapUIPackage.h"
#include "ui/wizards/UConvertExecuteUIPackage.h"

class TGridBatchOutputUIPackage : public TPartUIPackage {
 public:
  // grdTables.
  void Bind(QWidget* page) override;
  // The item map's column layout (not owned); the wizard's UI package sets
  // it.
  void SetColumnConfig(const TItemMapColumnConfig* config) { ColumnConfig = config; }
  TGrid* grdTables = nullptr;
  const TItemMapColumnConfig* ColumnConfig = nullptr;
};

class TProgressBatchOutputUIPackage : public TPartUIPackage {
 public:
  // pbBatch, lblBatchMessage, lblBatchNotify, lblBatchPercent.
  void Bind(QWidget* page) override;
  QProgressBar* pbBatch = nullptr;
  QLabel* lblBatchMessage = nullptr;
  QLabel* lblBatchNotify = nullptr;
  QLabel* lblBatchPercent = nullptr;
};

class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
 public:
  TNItemConvertExecuteUIPackage();
  ~TNItemConvertExecuteUIPackage() override;
  // As the one-item part; then the grid part when the page has
  // "grdTables", else the progress part.
  void Bind(QWidget* page) override;
  bool HasGrid() const { return FHasGrid; }
  std::unique_ptr<TGridBatchOutputUIPackage> GridBatchOutputPackage;
  std::unique_ptr<TProgressBatchOutputUIPackage> ProgressBatchOutputPackage;

 private:
  bool FHasGrid = false;
};

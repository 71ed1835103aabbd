#pragma once
// The item map step's UI part (the "Map Items" grid with its two selection
// buttons, and the column layout the per-item result grid reads) and the
// empty item map and preview steps of the modes that have none.
#include <QPushButton>
#include <memory>

#include "ui/framework/UGrid.h"
#include "ui/framework/UStepControllers.h"
#include "ui/framework/UUIPackage.h"

struct TItemMapColumnConfig {
  int SourceColumn = -1;
  int ResultColumn = -1;
  int RowsColumn = -1;
  int DestColumn = -1;
};

class TItemMapUIPackage : public TPartUIPackage {
 public:
  TItemMapUIPackage() : ColumnConfig(std::make_unique<TItemMapColumnConfig>()) {}
  // grdTables, btnSelectAll and btnSelectNone, all required.
  void Bind(QWidget* page) override;
  TGrid* TablesGrid = nullptr;
  QPushButton* SelectAllButton = nullptr;
  QPushButton* SelectNoneButton = nullptr;
  std::unique_ptr<TItemMapColumnConfig> ColumnConfig;
};

// Binds nothing.
class TNullItemMapUIPackage : public TItemMapUIPackage {
 public:
  void Bind(QWidget*) override {}
};

class TNullItemMapController : public TItemMapController {
 public:
  void SourceChanged() override {}
  void DestChanged() override {}
  void AfterConvert() override {}
};

class TNullPreviewController : public TPreviewController {
 public:
  void SelectColumn(int) override {}
  void SourceChanged() override {}
  void FieldMapChanged() override {}
};

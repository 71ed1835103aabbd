#pragma once
// The previews of the first source rows: the preview step that shows the
// sample rows under the destination's field names, and the wrapper that puts
// a data grid of the sample rows beside any source page.
//
// Grid coordinates follow the step's own numbering: row 0 is the header (the
// grid's horizontal header), row r + 1 the table's row r; column 0 holds the
// row numbers and column c + 1 shows source column c.
#include <memory>
#include <string>

#include "core/UConvertSessionObjectFactory.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UStepControllers.h"

// Column fitting of the previews: a column wider than 200 goes back to 200;
// otherwise a text wider than the column (font size × characters) widens it
// to that product.
void FitGridColumn(TGrid& grid, int column, const std::string& text);
// The grid font's size (points, or pixels when the font has no point size).
int GridFontSize(const TGrid& grid);
// Cell text by the step's numbering (row 0 the header).
QString GridCellText(const TGrid& grid, int column, int row);
void SetGridCellText(TGrid& grid, int column, int row, const QString& text);

class TGridPreviewUIPackage : public TPartUIPackage {
 public:
  TGrid* PreviewGrid = nullptr;  // "grdPreview", required
  void Bind(QWidget* page) override;
};

class TGridPreviewController : public TPreviewController {
 public:
  TGrid* Grid = nullptr;  // not owned

  void InitUI() override;
  // FillHeader, FillRows, HideUnselectedColumns.
  void LoadOptionsToView() override;
  void SourceChanged() override { FillRows(); }
  void FieldMapChanged() override;
  // Selects the whole column and scrolls it to the left edge when the
  // columns are wider than the grid; nothing for an index beyond them.
  void SelectColumn(int index) override;

  void FillRows();
  void FillHeader();
  void HideUnselectedColumns();
  void FitColumn(int column, const std::string& text) { FitGridColumn(*Grid, column, text); }
};

// Fills a grid with the source's column names and sample rows.
class TSourceDataGridMapper : public TObject {
 public:
  TGrid* Grid = nullptr;                    // not owned
  TSourceOptions* SourceOptions = nullptr;  // not owned
  void Fill();
};

class TShowDataSourceUIPackage : public TSourceUIPackage {
 public:
  // The wrapped page's part is the one registered for the type given (the
  // source type + "_Origin").
  TShowDataSourceUIPackage(TConvertSessionObjectFactory& factory, const std::string& originType);
  ~TShowDataSourceUIPackage() override;
  TPartUIPackage* OriginPackage() const { return FOriginPackage.get(); }
  TGrid* DataGrid = nullptr;  // "grdData", optional
  // The wrapped part first, then the data grid.
  void Bind(QWidget* page) override;

 private:
  std::unique_ptr<TPartUIPackage> FOriginPackage;
};

class TShowDataSourceController : public TSourceController {
 public:
  TShowDataSourceController(TConvertSessionObjectFactory& factory, const std::string& originType);
  ~TShowDataSourceController() override;

  TSourceController* OriginController() const { return FOriginController.get(); }
  TSourceDataGridMapper& Mapper() { return *FMapper; }

  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  void SetSetType(const std::string& setType) override;
  void SetSourceFile(const std::string& fileName) override;
  // The wrapped page changed: the data grid refilled, then passed on.
  void DataChanged(QObject* sender);

 private:
  std::unique_ptr<TSourceController> FOriginController;
  std::unique_ptr<TSourceDataGridMapper> FMapper;
};

// Registers the creators of the classes above.
void RegisterPreviewUIClasses();

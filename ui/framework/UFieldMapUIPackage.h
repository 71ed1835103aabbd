#pragma once
// The field map of a destination page: a grid with one row per source
// column (include, source column, destination field, format, null-if), the
// Select All / Select None buttons and an optional "map columns" check box;
// the view's row access, checks and column widths; the controller that moves
// the grid to and from the option models and the map text; and the empty
// controller of the modes without a field map.
#include <QCheckBox>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/UDestOptions.h"
#include "core/USourceOptions.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UGrid.h"

// Grid columns by position.
enum TFieldMapColumn { fmcInclude = 0, fmcSource = 1, fmcDest = 2, fmcFormat = 3, fmcNullIf = 4 };

// One row of the field map, as its grid shows it.
struct TFieldMapRow {
  bool Included = true;
  std::string Source;
  std::string Dest;
  std::string Format;
  std::string NullIf;
  bool Flag = false;
};

class TFieldMapUIPackage : public TPartUIPackage {
 public:
  QCheckBox* MapColumnsBox = nullptr;  // "cbMapColumns", optional
  TGrid* FieldsGrid = nullptr;         // "grdFields"
  QPushButton* SelectAllButton = nullptr;
  QPushButton* SelectNoneButton = nullptr;
  void Bind(QWidget* page) override;
};

class TFieldMapView : public TDataConvertView {
 public:
  explicit TFieldMapView(TFieldMapUIPackage& package);

  TGrid* Grid() const { return FGrid; }

  bool IsRowIncluded(int row) const;
  void SetRowIncluded(int row, bool included);
  std::string GetSourceName(int row) const;
  void SetSourceName(int row, const std::string& name);
  std::string GetFormat(int row) const;
  void SetFormat(int row, const std::string& format);
  std::string GetNullIf(int row) const;
  void SetNullIf(int row, const std::string& text);
  int RowCount() const;
  void SetRowCount(int count);
  int SelectedRow() const;
  void SelectRow(int row);
  // The check box's state; true without one.
  bool IsMapColumns() const;
  void SetMapColumns(bool on);

  virtual std::string GetDestField(int row) const = 0;
  virtual void SetDestField(int row, const std::string& name) = 0;
  virtual bool GetFieldFlag(int row) const;
  virtual void SetFieldFlag(int row, bool flag);

  // Destination, format and null-if emptied.
  void ClearRowMapping(int row);
  // The destination through SetDestField and the null-if "NULL".
  void SetRowDest(int row, const std::string& name);

  // Column 3 hidden, its width shared by columns 1 and 2 (halves to even).
  void HideFormatColumn();
  // Column 4 hidden, half its width (rounded down) to columns 1 and 2; with
  // column 3 shown, columns 1 and 2 give 5 each and column 3 takes 8.
  void HideNullIfColumn();
  // Empty: the format column goes; else the format column's choices.
  void SetFormatList(const std::vector<std::string>& formats);

  // At least one included row, each named, no two alike (exact case); no
  // row at all where the source holds no records, but not where its
  // records give no columns (the message says why).
  bool Validate() override;

  // Why the source's records give no columns, or empty (the controller
  // answers from its source options).
  std::function<std::string()> NoColumnsReason;

 protected:
  TFieldMapUIPackage& FPackage;
  TGrid* FGrid;

 private:
  void SelectAll(bool on);
  void ShowMapColumns();
};

class TFieldMapController : public TDataConvertController {
 public:
  TSourceOptions* SourceOptions = nullptr;  // not owned
  TDestOptions* DestOptions = nullptr;      // not owned
  TFieldMapView* View() const { return FFieldMapView; }

  // MapColumns, then (when mapping) the included rows into the source's
  // selection and the destination's field lists.
  void SaveViewToOptions() override;
  // Rows and choices rebuilt, then the selection and fields shown.
  void LoadOptionsToView() override;

  virtual std::string DetectDateFormat(const std::string& fieldName, int columnIndex);
  virtual void InitFieldRows() = 0;
  virtual void FillDestFields() = 0;
  virtual void SetDestOptions(TDestOptions* options);
  virtual void SourceChanged() = 0;
  virtual void DestChanged() = 0;

  void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
  void SetFormatList();
  // The detected format of the row's column for the field into its format
  // cell.
  void SetDateFormat(const std::string& fieldName, int row);

  // The grid as one map text (the null-if column is not part of it).
  std::string MapToText();
  // The proposed rows (ProposedRows) into the grid, and the change told. A
  // grid on a page that is not shown while its window is (the target page
  // behind the source page) is filled when it shows: a wide file's rows
  // cost the window seconds to build and match, and a source page may
  // change its file several times before the user goes there. Until then
  // the options hold no map, and the proposal stands for the grid wherever
  // the map is asked for (SaveViewToOptions, MapToText).
  void ShowProposal();
  // A proposal kept for a hidden grid into it now.
  void FillPendingRows();
  bool HasPendingRows() const { return FRowsPending; }
  // The rows the controller proposes for the source's columns (none here).
  virtual std::vector<TFieldMapRow> ProposedRows() { return {}; }
  // Rows rebuilt, then every item of the text into its row; a malformed
  // item raises and the rows read so far stay.
  void MapFromText(const std::string& text);

 protected:
  void SetFieldMapView(std::unique_ptr<TFieldMapView> view);
  // A proposal kept for a hidden grid is dropped (the grid is rebuilt).
  void DropPendingRows() { FRowsPending = false; }

 private:
  void FillRows(const std::vector<TFieldMapRow>& rows);
  void SaveRowsToOptions(const std::vector<TFieldMapRow>* rows);
  TFieldMapView* FFieldMapView = nullptr;
  bool FRowsPending = false;
  std::unique_ptr<QObject> FShowWatch;
};

// Where a wizard has no field map: nothing to save, load or rebuild.
class TNullFieldMapController : public TFieldMapController {
 public:
  void SaveViewToOptions() override {}
  void LoadOptionsToView() override {}
  void InitFieldRows() override {}
  void FillDestFields() override {}
  void SourceChanged() override {}
  void DestChanged() override {}
};

// Registers "TFieldMapUIPackage" and "TNullFieldMapController".
void RegisterFieldMapUIClasses();

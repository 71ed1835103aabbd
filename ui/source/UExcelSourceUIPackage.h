#pragma once
// The Excel source page: its UI package (the controls of the page form), its
// view (workbook, sheet list with "All", header flag and the first rows of
// the chosen sheet), and the preview grid the Excel, XML and JSON pages
// share.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "core/UDataReader.h"
#include "excel/source/UAdaptiveExcelReader.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageRead.h"
#include "ui/framework/UStepControllers.h"

// Fills the grid with up to `limit` rows of the reader: the column names
// head the columns (numbers without a header row) and the row numbers head
// the rows. Each column is as wide as its texts, at most 200 pixels. The
// reader moves on between the rows shown.
void FillPreviewGrid(QTableWidget* grid, TDataReader& reader, int32_t limit);

class TExcelSourceUIPackage : public TSourceUIPackage {
 public:
  QLabel* DataFileLabel = nullptr;         // "lblDataFile" (looked up in the many-file modes)
  TFilenameComboEdit* DataFile = nullptr;  // "edtDataFile"; none when a many-file page lacks it
  QComboBox* Sheet = nullptr;              // "cbbSheet"
  QLabel* Rows = nullptr;                  // "lblRows"
  QLabel* SheetNote = nullptr;             // "lblSheetNote"
  QCheckBox* Header = nullptr;             // "chkHeader"
  QTableWidget* SheetGrid = nullptr;       // "grdSheet"
  // The file box strictly for one file; leniently and disabled for a set.
  // The other controls strictly.
  void Bind(QWidget* page) override;
};

class TExcelSourceView : public TDataConvertView {
 public:
  // The first item of the sheet list.
  static constexpr const char* AllSheetsItem = "All";
  // The preview shows this many first rows.
  static constexpr int32_t PreviewRowCount = 10;

  explicit TExcelSourceView(TExcelSourceUIPackage& package);
  ~TExcelSourceView() override;
  TExcelSourceUIPackage& Package;

  // Reset, the file into the box (quietly), its sheets listed with the
  // first one chosen and previewed.
  void SetFileName(const std::string& fileName);
  // Chooses the listed sheet of that name (letter case ignored, then with
  // "$" appended or every "$" removed), without the change handling. A
  // name the list lacks: a message, the focus on the sheet box, and the
  // name stays as its text with no item chosen and no preview (never
  // another sheet in its place). An empty name keeps the sheet chosen.
  void SelectSheet(const std::string& name);
  // The flag into the box (quietly) and the preview.
  void SetHeader(bool header);

  std::string FileName() const;
  std::string SheetText() const;
  bool HeaderChecked() const;

  // The file (one-file mode: given, existing and readable as a workbook)
  // and the sheet (empty, "All" in any case, or found in the list).
  bool Validate() override;

  // How often the preview has been filled (for checks of the change flow).
  int PreviewCount() const { return FPreviewCount; }
  // A workbook is being read (the window's events go on meanwhile).
  bool Reading() const { return FRead.Reading(); }
  // The last workbook's read was stopped (Back or Cancel).
  bool ReadStopped() const { return FReadStopped; }
  // The workbook the page lists (empty when none could be read).
  const std::string& LoadedFile() const { return FLoadedFile; }
  // Empties the page and lets the reader go of the workbook.
  void ReleaseFile();
  // The reader the page lists, guesses and previews with: its own, or the
  // one of the Excel source options when the controller shares it (the
  // workbook is then read once for the page and the options' columns and
  // samples). Null gives the page its own reader back.
  TExcelReader& Reader() { return *FReader; }
  void UseReader(TExcelReader* reader) { FReader = reader ? reader : FOwnReader.get(); }

 private:
  void FileChosen();
  void SheetChanged();
  void HeaderClicked();
  // Sheet list emptied, header off, rows label empty, grid 0 × 0 (with the
  // registered events off).
  void Reset();
  // The workbook's sheets into the list; the first one chosen. A workbook
  // that cannot be read shows the error box and leaves the page reset.
  void LoadSheets();
  // The chosen sheet's row count and first rows; nothing without a chosen
  // item.
  void Preview();
  // The reader's warnings of the preview's Open under the preview (the
  // workbook named by its file name, which the page shows); hidden when
  // there are none.
  void ShowSheetNote(const TStringList& warnings);
  void ClearPreview();
  // The item of that text (letter case ignored over all of Unicode); -1
  // when none.
  int IndexOfItem(const std::string& text) const;
  // The item whose text is the box's text; -1 when none, so a typed name or
  // a missing saved sheet has no item.
  int ChosenItem() const;
  // The item for a sheet name by the rules of SelectSheet; -1 when none.
  int FindSheetItem(const std::string& name) const;
  template <class F>
  void Quietly(F&& write);

  std::unique_ptr<TAdaptiveExcelReader> FOwnReader;
  TExcelReader* FReader = nullptr;
  std::string FFileName;  // the file when the page has no file box
  // The last file chosen that could not be read as a workbook, and why.
  std::string FUnreadFile;
  std::string FUnreadMessage;
  int FPreviewCount = 0;
  TPageRead FRead;
  bool FReadStopped = false;
  std::string FLoadedFile;
};

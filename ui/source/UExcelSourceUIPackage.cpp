/*
 * Runs the Excel source page: it reads the chosen workbook, lists its sheets, guesses whether
 * there is a header row and previews the first rows. A new file goes through LoadSheets to
 * SheetChanged, which leads to Preview directly or by way of the header box. All steps share
 * FReader, so each preview sets it up anew and closes it. The page's own writes to its controls go
 * through Quietly where the handlers must not answer, and the outcome of the last read is kept for
 * Validate and the controller.
 */
#include "ui/source/UExcelSourceUIPackage.h"

#include <malloc.h>

#include <QHeaderView>
#include <QLineEdit>
#include <algorithm>

#include "core/UBackgroundRelease.h"
#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UUIPackage.h"
#include "ui/source/USourcePageShape.h"

namespace {
constexpr int MaxColumnWidth = 200;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

// The reader must be open and stand on its first row, since that row is read before the first
// Next. With 30 rows and a limit of 100 this shows 30 rows and calls Next 29 times; negative
// counts become 0.
void FillPreviewGrid(QTableWidget* grid, TDataReader& reader, int32_t limit) {
  const int rows = std::max(std::min(reader.RowCount(), limit), 0);
  const int columns = std::max(reader.ColumnCount(), 0);
  grid->clear();
  grid->setColumnCount(columns);
  grid->setRowCount(rows);
  // The names head their columns; without a header row the columns are
  // numbered, as the rows are.
  QStringList names;
  for (int i = 0; i < columns; ++i)
    names << (reader.HasHeader() ? Q(reader.ColumnName(i)) : QString::number(i + 1));
  grid->setHorizontalHeaderLabels(names);
  QStringList numbers;
  for (int j = 1; j <= rows; ++j) numbers << QString::number(j);
  grid->setVerticalHeaderLabels(numbers);
  grid->verticalHeader()->setVisible(true);
  for (int j = 0; j < rows; ++j) {
    // The grid takes ownership of the items.
    for (int i = 0; i < columns; ++i) grid->setItem(j, i, new QTableWidgetItem(Q(reader.ColumnValue(i))));
    if (j + 1 < rows) reader.Next();
  }
  for (int i = 0; i < columns; ++i) {
    grid->resizeColumnToContents(i);
    // Caps the width, so that one long text does not push the other columns out of sight.
    if (grid->columnWidth(i) > MaxColumnWidth) grid->setColumnWidth(i, MaxColumnWidth);
  }
}

// ---- package

void TExcelSourceUIPackage::Bind(QWidget* page) {
  const TFileBoxBinding b = BindFileBox(page, TFileBoxPage::Excel, SetType);
  DataFile = b.DataFile;
  DataFileLabel = b.DataFileLabel;
  Sheet = FindControl<QComboBox>(page, "cbbSheet");
  Rows = FindControl<QLabel>(page, "lblRows");
  SheetNote = FindControl<QLabel>(page, "lblSheetNote");
  Header = FindControl<QCheckBox>(page, "chkHeader");
  SheetGrid = FindControl<QTableWidget>(page, "grdSheet");
}

// ---- view

TExcelSourceView::TExcelSourceView(TExcelSourceUIPackage& package)
    : Package(package), FOwnReader(std::make_unique<TAdaptiveExcelReader>()), FReader(FOwnReader.get()) {
  SetControlEvent(Package.Sheet, "OnChange", [this](QObject*) { SheetChanged(); });
  SetControlEvent(Package.Header, "OnClick", [this](QObject*) { HeaderClicked(); });
  RegisterEvent(Package.Sheet, "OnChange");
  RegisterEvent(Package.Header, "OnClick");
  // The page may have no file box; FFileName then supplies the name.
  if (Package.DataFile) {
    SetControlEvent(Package.DataFile, "OnEditChange", [this](QObject*) { FileChosen(); });
    RegisterEvent(Package.DataFile, "OnEditChange");
    Package.DataFile->SetRegKey(RecentListKey("excellist"));
  }
}

// A workbook the page read with its own reader takes seconds to free.
TExcelSourceView::~TExcelSourceView() { ReleaseInBackground(std::move(FOwnReader)); }

// Runs write with the page's events off and switches them on again only if they were on before, so
// it can be used while a caller already has them off. An exception restores them too.
template <class F>
void TExcelSourceView::Quietly(F&& write) {
  const bool wasOff = EventsOff();
  if (!wasOff) DisableEvents();
  try {
    write();
  } catch (...) {
    if (!wasOff) EnableEvents();
    throw;
  }
  if (!wasOff) EnableEvents();
}

std::string TExcelSourceView::FileName() const { return Package.DataFile ? Package.DataFile->FileName() : FFileName; }

std::string TExcelSourceView::SheetText() const { return Package.Sheet->currentText().toStdString(); }

bool TExcelSourceView::HeaderChecked() const { return Package.Header->isChecked(); }

void TExcelSourceView::ClearPreview() {
  Package.Rows->clear();
  ShowSheetNote({});
  Package.SheetGrid->clear();
  Package.SheetGrid->setRowCount(0);
  Package.SheetGrid->setColumnCount(0);
}

void TExcelSourceView::Reset() {
  Quietly([&] {
    Package.Sheet->clear();
    Package.Header->setChecked(false);
    ClearPreview();
  });
}

void TExcelSourceView::ReleaseFile() {
  Reset();
  FLoadedFile.clear();
  FReader->Close();
  FReader->ReleaseWorkbook();
  // Hands freed heap memory back to the system, which the C library may otherwise keep for the
  // process.
  malloc_trim(0);
}

void TExcelSourceView::FileChosen() {
  // A blank name leaves the sheets and the preview as they are.
  if (Trim(FileName()).empty()) return;
  Reset();
  LoadSheets();
}

void TExcelSourceView::SetFileName(const std::string& fileName) {
  Reset();
  FFileName = fileName;
  // With the events on, the box's change would run FileChosen and the workbook would be read
  // twice.
  if (Package.DataFile) Quietly([&] { Package.DataFile->SetFileName(fileName); });
  LoadSheets();
}

void TExcelSourceView::LoadSheets() {
  const std::string name = Trim(FileName());
  if (name.empty()) return;
  if (!FileExists(name)) {
    QtUIServices().ShowMessage("Excel File: \"" + name + "\" not exists.");
    return;
  }
  TStringList sheets;
  // A hidden sheet (a lookup table kept out of the user's sight) is not
  // proposed: the first visible one is.
  int32_t firstVisible = 0;
  FUnreadFile.clear();
  FUnreadMessage.clear();
  FReadStopped = false;
  FLoadedFile.clear();
  bool loaded = false;
  // The workbook is read while the window answers; its inputs wait.
  const bool read = GuardUserInput(name, [&] {
    // The window keeps answering during the read, so the lambda below works on the reader and on
    // locals, and leaves the widgets to the code after it.
    TExcelReader& reader = *FReader;
    try {
      loaded = FRead.Run(Package.Sheet, Package.Rows, {Package.DataFile, Package.Sheet, Package.Header},
                         [&reader, &name, &sheets, &firstVisible](TReadWatch& watch) {
                           TReadWatch::TThreadScope scope(&watch);
                           reader.SetFileName(name);
                           reader.LoadFile(name);
                           sheets = reader.GetSheetNames();
                           firstVisible = reader.FirstVisibleSheetIndex();
                         });
    } catch (const Exception& e) {
      // Keeps the error for Validate, which shows it again when the user tries to go on with the
      // same file.
      FUnreadFile = name;
      FUnreadMessage = e.Message();
      throw;
    }
  });
  // A read that raised gives read false; a stopped one gives read true with loaded false, and just
  // that sets FReadStopped.
  if (!read || !loaded) {
    // Stopped by Back or Cancel, or not a workbook: what was read goes.
    FReadStopped = read && !loaded;
    FReader->ReleaseWorkbook();
    malloc_trim(0);
    Reset();
    return;
  }
  FLoadedFile = name;
  if (sheets.empty()) return;
  Quietly([&] {
    Package.Sheet->addItem(AllSheetsItem);
    for (const std::string& sheet : sheets) Package.Sheet->addItem(QString::fromStdString(sheet));
    // Item 0 stands for all sheets, so the sheet with index 2 is item 3.
    Package.Sheet->setCurrentIndex(1 + firstVisible);
  });
  // The events were off while the item was set, so the handler is called by hand.
  SheetChanged();
}

// Ignores case and returns the first match, or -1.
int TExcelSourceView::IndexOfItem(const std::string& text) const {
  for (int i = 0; i < Package.Sheet->count(); ++i)
    if (SameTextFold(Package.Sheet->itemText(i).toStdString(), text)) return i;
  return -1;
}

int TExcelSourceView::ChosenItem() const { return IndexOfItem(SheetText()); }

// Tries the name as it stands, then with "$" added if it has none, or with each "$" removed:
// "Sheet1" finds "Sheet1$" and the other way round.
int TExcelSourceView::FindSheetItem(const std::string& name) const {
  const int at = IndexOfItem(name);
  if (at >= 0) return at;
  if (name.find('$') == std::string::npos) return IndexOfItem(name + "$");
  std::string bare = name;
  bare.erase(std::remove(bare.begin(), bare.end(), '$'), bare.end());
  return IndexOfItem(bare);
}

void TExcelSourceView::SheetChanged() {
  ClearPreview();
  // Text that matches no item, such as a half-typed name, leaves the preview empty.
  if (ChosenItem() < 0) return;
  const std::string sheet = SheetText();
  bool guess = false;
  const bool chosen = GuardUserInput(Trim(FileName()), [&] {
    TBusyCursor busy;
    FReader->SelectSheet(sheet);
    guess = FReader->GuessHasHeader();
  });
  if (!chosen) return;
  // When the box already shows the guess, setting it would raise no event, so the preview and the
  // change report happen here.
  if (Package.Header->isChecked() == guess) {
    {
      TBusyCursor busy;
      Preview();
    }
    DoChange(Package.Sheet);
    return;
  }
  // The header box's click handler previews and reports the change (not
  // while the events are off).
  Package.Header->setChecked(guess);
}

void TExcelSourceView::HeaderClicked() {
  {
    TBusyCursor busy;
    Preview();
  }
  // Reports the change after the preview, when the page already shows the new state.
  DoChange(Package.Header);
}

void TExcelSourceView::Preview() {
  ClearPreview();
  if (Package.Sheet->count() == 0 || ChosenItem() < 0) return;
  const std::string file = Trim(FileName());
  TExcelReader& reader = *FReader;
  GuardUserInput(file, [&] {
    // The reader may have been used for another sheet since, so file, sheet and flag are set
    // before each Open.
    reader.SetFileName(file);
    reader.SetSheetName(SheetText());
    reader.SetHasHeader(HeaderChecked());
    reader.Open();
    try {
      ShowSheetNote(reader.TakeWarnings());
      Package.Rows->setText(QString::number(reader.RowCount()) + " Rows");
      FillPreviewGrid(Package.SheetGrid, reader, PreviewRowCount);
    } catch (...) {
      // The same reader serves the next preview, so it is closed on failure as well.
      reader.Close();
      throw;
    }
    reader.Close();
    // Reached just when the preview was filled without an exception.
    ++FPreviewCount;
  });
}

// Shortens the quoted full path in each warning to the file name: "/data/in/a.xlsx" becomes
// "a.xlsx". Without warnings the label is emptied and hidden.
void TExcelSourceView::ShowSheetNote(const TStringList& warnings) {
  QLabel* note = Package.SheetNote;
  const std::string file = Trim(FileName());
  const std::string path = "\"" + file + "\"";
  const std::string name = "\"" + ExtractFileName(file) + "\"";
  QStringList lines;
  for (std::string line : warnings) {
    // The search goes on behind the inserted name; for a file given without a folder, path and
    // name are equal and it would otherwise find the same place forever. An empty file name skips
    // the loop.
    for (size_t at = file.empty() ? std::string::npos : line.find(path); at != std::string::npos;
         at = line.find(path, at + name.size()))
      line.replace(at, path.size(), name);
    lines << Q(line);
  }
  note->setText(lines.join('\n'));
  note->setVisible(!lines.isEmpty());
}

void TExcelSourceView::SelectSheet(const std::string& name) {
  // Without a saved name, the sheet that LoadSheets chose stays.
  if (name.empty()) return;
  const int at = FindSheetItem(name);
  if (at >= 0) {
    // No preview is made here; the controller calls SetHeader next, and that one makes it.
    Quietly([&] { Package.Sheet->setCurrentIndex(at); });
    return;
  }
  QtUIServices().ShowMessage("Sheet: \"" + name + "\" not exists.");
  // The saved name stays readable, with no item chosen and nothing shown.
  Quietly([&] {
    Package.Sheet->setCurrentIndex(-1);
    Package.Sheet->setEditText(QString::fromStdString(name));
    ClearPreview();
  });
  Package.Sheet->setFocus();
}

void TExcelSourceView::SetHeader(bool header) {
  // Set quietly, so that Preview runs once whether or not the box changes.
  Quietly([&] { Package.Header->setChecked(header); });
  TBusyCursor busy;
  Preview();
}

bool TExcelSourceView::Validate() {
  // The file is checked just when the user can change it; the sheet is checked in either case.
  if (Package.DataFile && Package.DataFile->isEnabled()) {
    const std::string name = Trim(FileName());
    if (name.empty()) {
      QtUIServices().ShowMessage("Please select data file.");
      if (QLineEdit* edit = Package.DataFile->LineEdit()) edit->setFocus();
      else Package.DataFile->setFocus();
      return false;
    }
    if (!FileExists(name)) {
      QtUIServices().ShowMessage("Excel File: \"" + name + "\" not exists.");
      return false;
    }
    // A workbook the page could not read goes no further.
    if (name == FUnreadFile) {
      QtUIServices().ShowError(name + ": " + FUnreadMessage);
      if (QLineEdit* edit = Package.DataFile->LineEdit()) edit->setFocus();
      return false;
    }
  }
  // A sheet the workbook lacks is never swapped for another one at the run.
  const std::string sheet = SheetText();
  // An empty text and "all" in any case pass without a look at the list; other names are matched
  // as FindSheetItem does, with or without "$".
  if (!sheet.empty() && UpperCase(sheet) != "ALL" && FindSheetItem(sheet) < 0) {
    QtUIServices().ShowMessage("Sheet: \"" + sheet + "\" not exists.");
    Package.Sheet->setFocus();
    return false;
  }
  return true;
}

/*
 * Joins the two parts of the text page, file choice and parse settings, to one set of text source
 * options. A chosen file reaches FileChanged, which sets the names in the options and hands the
 * file to the parse part; changes there reach ParseChanged, which refreshes the columns and
 * samples and passes the change on. Each part works on its own piece of the options, handed out by
 * SetOptions. InitUI has to run before InitUIForSubControllers, which uses the package it stores.
 */
#include "ui/source/UTxtSourceController.h"

#include <cmath>

#include "core/UFileUtil.h"
#include "core/URttiUtil.h"
#include "sources/UTxtParseUtil.h"
#include "ui/framework/UQtUIServices.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// ---- file choice

void TTxtFileChoiceController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FFileOptions = model ? &CheckedCast<TTxtFileChoiceOptions>(*model) : nullptr;
}

void TTxtFileChoiceController::InitUI() {
  auto& part = CheckedCast<TTxtFileChoiceUIPackage>(*UIPart());
  auto view = std::make_unique<TTxtFileChoiceView>(part);
  // Taken before the move, which leaves the local pointer empty. Ownership goes on through
  // SetView; this one only borrows the view.
  FFileView = view.get();
  SetView(std::move(view));
}

void TTxtFileChoiceController::SaveViewToOptions() {
  if (FFileOptions && FFileView) FFileOptions->FileName = FFileView->FileName();
}

void TTxtFileChoiceController::LoadOptionsToView() {
  if (!FFileOptions || !FFileView) return;
  TDataConvertView::TQuiet quiet(FFileView);
  FFileView->SetFileName(FFileOptions->FileName);
  // A name of blanks only is put into the box as it is but not checked.
  const std::string name = Trim(FFileOptions->FileName);
  if (!name.empty()) FFileView->CheckFile(name);
}

// ---- parse settings

void TTxtParseController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FParseOptions = model ? &CheckedCast<TTxtParseOptions>(*model) : nullptr;
}

void TTxtParseController::InitUI() {
  auto& part = CheckedCast<TTxtParseUIPackage>(*UIPart());
  auto view = std::make_unique<TTxtParseView>(part);
  FParseView = view.get();
  SetView(std::move(view));
}

// Call only after InitUI, which creates the view. The view takes the file first, so the change
// handling that follows sees the settings for the new file.
void TTxtParseController::SetFileName(const std::string& fileName) {
  FParseView->SetFileName(fileName);
  ViewChanged(nullptr);
}

void TTxtParseController::SaveViewToOptions() {
  if (!FParseOptions || !FParseView) return;
  TTxtParseUIPackage& p = FParseView->Package;
  TTxtParseOptions& o = *FParseOptions;
  o.FileName = FParseView->CurrentFile();
  o.EncodingName = FParseView->EncodingText();
  o.StartRow = p.StartRow->value();
  // The box holds text and the model a single character. These conversions and those in
  // LoadOptionsToView have to mirror each other, or a saved session would come back with different
  // settings.
  o.Delimiter = StrToDelimiter(FParseView->DelimiterText());
  o.QuoteChar = StrToQuoteChar(FParseView->QuoteText());
  o.Header = p.Header->isChecked();
  o.MultiLine = p.MultiLine->isChecked();
  // Saved whether or not MultiLine has the box enabled.
  o.ColumnCount = p.FieldCount->value();
}

void TTxtParseController::LoadOptionsToView() {
  if (!FParseOptions || !FParseView) return;
  // Copies first: nothing below may write into the model, but the saved
  // values are what counts.
  struct {
    std::string FileName, EncodingName;
    int32_t StartRow, ColumnCount;
    char32_t Delimiter, QuoteChar;
    bool Header, MultiLine;
  } const saved{FParseOptions->FileName,  FParseOptions->EncodingName, FParseOptions->StartRow,
                FParseOptions->ColumnCount, FParseOptions->Delimiter,  FParseOptions->QuoteChar,
                FParseOptions->Header,    FParseOptions->MultiLine};
  TTxtParseUIPackage& p = FParseView->Package;
  // Comes first, because a new file resets and detects the settings; saved values put in before it
  // would be lost.
  FParseView->SetFileName(saved.FileName);
  // The start row with the events on: the preview scrolls to it and the
  // detection runs with it.
  if (saved.StartRow >= 1) {
    // The value is clamped to the maximum: with a maximum of 100, a saved 500 would become 100.
    // The quiet scope covers only the new maximum and ends before setValue, so that call still
    // fires.
    if (saved.StartRow > p.StartRow->maximum()) {
      TDataConvertView::TQuiet quiet(FParseView);
      p.StartRow->setMaximum(saved.StartRow);
    }
    if (p.StartRow->value() != saved.StartRow) p.StartRow->setValue(saved.StartRow);
  }
  TDataConvertView::TQuiet quiet(FParseView);
  if (!saved.EncodingName.empty()) {
    // MatchFixedString ignores case, so "utf-8" finds "UTF-8". A name the list lacks leaves the
    // encoding as loading the file set it.
    const int at = p.Encoding->findText(Q(saved.EncodingName), Qt::MatchFixedString);
    if (at >= 0) p.Encoding->setCurrentIndex(at);
  }
  p.Header->setChecked(saved.Header);
  p.MultiLine->setChecked(saved.MultiLine);
  // Set by hand, since the events that could follow the check box are off here.
  p.FieldCount->setEnabled(saved.MultiLine);
  FParseView->SetDelimiterText(DelimiterToStr(saved.Delimiter));
  FParseView->SetQuoteText(QuoteCharToStr(saved.QuoteChar));
  // A saved count of 0 or less leaves the box's own value.
  if (saved.ColumnCount > 0) p.FieldCount->setValue(saved.ColumnCount);
}

// ---- text source

TTxtSourceController::TTxtSourceController()
    : FFileChoice(std::make_unique<TTxtFileChoiceController>()), FParse(std::make_unique<TTxtParseController>()) {
  // The base gets plain pointers; the unique_ptr members keep the ownership.
  AddSubController(FFileChoice.get());
  AddSubController(FParse.get());
  FFileChoice->OnChange = [this](QObject* sender) { FileChanged(sender); };
  FParse->OnChange = [this](QObject* sender) { ParseChanged(sender); };
}

TTxtSourceController::~TTxtSourceController() = default;

void TTxtSourceController::SetOptions(TDataConvertModel* model) {
  TSourceController::SetOptions(model);
  FTxtOptions = model ? &CheckedCast<TTxtSourceOptions>(*model) : nullptr;
  // The page's sample rows come from a sample of fixed size, as its preview.
  if (FTxtOptions) {
    FTxtOptions->SampleReadLimit = TxtSampleBytes;
    FTxtOptions->SampleHeaderReadLimit = TxtHeaderBytes;
  }
  // Both parts hold pointers into FTxtOptions, so a null model has to reach them too, or they
  // would go on pointing into the former options.
  FFileChoice->SetOptions(FTxtOptions ? &FTxtOptions->FileChoice : nullptr);
  FParse->SetOptions(FTxtOptions ? &FTxtOptions->ParseOptions : nullptr);
}

void TTxtSourceController::InitUI() { FPackage = &CheckedCast<TTxtSourceUIPackage>(*UIPart()); }

void TTxtSourceController::InitUIForSubControllers() {
  FFileChoice->Init(&FPackage->FileChoicePackage());
  FParse->Init(&FPackage->ParsePackage());
}

void TTxtSourceController::SetSetType(const std::string& setType) {
  TSourceController::SetSetType(setType);
  // The file choice leaves the list but stays alive: SetOptions and InitUIForSubControllers
  // address it directly.
  ClearSubControllers();
  AddSubController(FParse.get());
}

void TTxtSourceController::SetSourceFile(const std::string& fileName) {
  TTxtFileChoiceView* view = FFileChoice->FileView();
  // With its events on, the view reports the new file itself and FileChanged follows from there.
  // With them off nothing would follow, so the direct way below is taken.
  if (view && view->Package.DataFile && !view->EventsOff()) {
    view->SetFileName(fileName);
    return;
  }
  // No box to choose in: the file goes straight to the options and the
  // parse part.
  if (FTxtOptions) FTxtOptions->FileChoice.FileName = fileName;
  FileChanged(nullptr);
}

void TTxtSourceController::FileChanged(QObject* sender) {
  (void)sender;
  if (!FTxtOptions) return;
  // Reads the model and not the sender, so the file must be there before this runs. It is a copy
  // because the field may be cleared below while the name is still needed.
  const std::string file = Trim(FTxtOptions->FileChoice.FileName);
  if (file.empty()) return;
  // The one file of a one-file import is kept in the file choice as well.
  // Many-file imports neither save nor load the file choice (the folder
  // brings the file), so it stays empty there: a saved session then reads
  // back equal to the one on the pages.
  if (SetType == SetType1To1) FTxtOptions->FileChoice.FileName = file;
  else FTxtOptions->FileChoice.FileName.clear();
  FTxtOptions->SetDataFile(file);
  FTxtOptions->SourceName = GetFileBaseName(file);
  FTxtOptions->ItemName = FTxtOptions->SourceName;
  // Comes last, because it sets off the change handling, and the refresh in ParseChanged needs the
  // file and the names in place.
  FParse->SetFileName(file);
}

void TTxtSourceController::ParseChanged(QObject* sender) {
  // Loading saved values sets several controls in turn; without this test a change along the way
  // could refresh the options from half-loaded settings.
  if (Loading()) return;
  if (!OnChange) return;
  if (FTxtOptions) {
    const std::string file = FTxtOptions->ParseOptions.FileName;
    // An empty, missing or zero-length file gives nothing to sample. The sample is cleared then,
    // as after a failed refresh, so the columns of the previous file do not linger.
    if (!file.empty() && FileExists(file) && GetFileSize(file) > 0) {
      if (!GuardUserInput(file, [&] { FTxtOptions->Refresh(); })) FTxtOptions->ClearSample();
    } else {
      FTxtOptions->ClearSample();
    }
  }
  // Reached after a failed refresh too, so the listener learns that the sample is now empty.
  OnChange(sender);
}

void RegisterTxtSourcePageClasses() {
  TRttiUtil::RegisterClass<TTxtSourceUIPackage>("UTxtSourceUIPackage.TTxtSourceUIPackage");
  TRttiUtil::RegisterClass<TTxtSourceController>("UTxtSourceController.TTxtSourceController");
}

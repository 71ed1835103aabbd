/*
 * Connects the text source page's controls to two views: one checks the chosen file, the other
 * detects how to parse it and shows its first lines. Bind has to run before the views are made,
 * since the parse view's constructor already reads the controls. A changed setting ends in
 * SettingChanged, which runs Detect over the current file and, if that succeeds, passes the change
 * on with DoChange. Detect both reads the controls and writes its findings back, so code that sets
 * them goes through Quietly to keep the change events from starting another detection. Without a
 * current file, setting changes have no effect beyond the preview box.
 */
#include "ui/source/UTxtSourceUIPackage.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "sources/UBlockTextReader.h"
#include "sources/UTxtParseUtil.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/source/USourcePageShape.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// The size, or -1 when the file cannot be opened (the reading reports why).
int64_t SizeOrNone(const std::string& file) {
  try {
    return GetFileSize(file);
  } catch (const std::exception&) {
    // Differs from 0 on purpose: callers treat 0 as an empty file and skip it without a message,
    // while -1 lets them go on to the guarded read that shows the error.
    return -1;
  }
}
}  // namespace

// ---- packages

void TTxtFileChoiceUIPackage::Bind(QWidget* page) {
  const TFileBoxBinding b = BindFileBox(page, TFileBoxPage::Text, SetType);
  DataFile = b.DataFile;
  FileSize = b.FileSize;
  DataFileLabel = b.DataFileLabel;
}

void TTxtParseUIPackage::Bind(QWidget* page) {
  FileData = FindControl<QPlainTextEdit>(page, "edtFileData");
  EncodingNote = FindControlOrNil<QLabel>(page, "lblEncodingNote");
  Delimiter = FindControl<QComboBox>(page, "cbbDelimiter");
  Quote = FindControl<QComboBox>(page, "cbbQuote");
  Encoding = FindControl<QComboBox>(page, "cbbEncoding");
  StartRow = FindControl<QSpinBox>(page, "edtStartRow");
  Header = FindControl<QCheckBox>(page, "chkHeader");
  MultiLine = FindControl<QCheckBox>(page, "chkMultiLine");
  FieldCountLabel = FindControl<QLabel>(page, "lblFieldCount");
  FieldCount = FindControl<QSpinBox>(page, "edtFieldCount");
  DelimiterCustom = FindControl<QPushButton>(page, "btnDelimiterCustom");
  QuoteCustom = FindControl<QPushButton>(page, "btnQuoteCustom");
}

TTxtSourceUIPackage::TTxtSourceUIPackage()
    : FFileChoice(std::make_unique<TTxtFileChoiceUIPackage>()), FParse(std::make_unique<TTxtParseUIPackage>()) {}
TTxtSourceUIPackage::~TTxtSourceUIPackage() = default;

void TTxtSourceUIPackage::Bind(QWidget* page) {
  FParse->Bind(page);
  // The controls are hidden but stay bound, because the parse view reads and writes them in every
  // mode.
  if (SetType == SetTypeNToN) {
    FParse->MultiLine->hide();
    FParse->FieldCountLabel->hide();
    FParse->FieldCount->hide();
  }
  // Must precede the Bind below, which hands SetType to BindFileBox.
  FFileChoice->SetType = SetType;
  FFileChoice->Bind(page);
}

// ---- file choice view

TTxtFileChoiceView::TTxtFileChoiceView(TTxtFileChoiceUIPackage& package) : Package(package) {
  // A page without a file box is allowed: FileName then gives an empty text and Validate passes.
  if (!Package.DataFile) return;
  SetControlEvent(Package.DataFile, "OnEditChange", [this](QObject*) { FileChosen(); });
  RegisterEvent(Package.DataFile, "OnEditChange");
  Package.DataFile->SetRegKey(RecentListKey(TextRecentListName(Package.DataFile->DefaultExt)));
}

std::string TTxtFileChoiceView::FileName() const { return Package.DataFile ? Package.DataFile->FileName() : ""; }

void TTxtFileChoiceView::SetFileName(const std::string& name) {
  if (Package.DataFile) Package.DataFile->SetFileName(name);
}

void TTxtFileChoiceView::FocusFileBox() {
  if (!Package.DataFile) return;
  if (QLineEdit* edit = Package.DataFile->LineEdit()) edit->setFocus();
  else Package.DataFile->setFocus();
}

// The tests run from missing to unreadable to empty, so one choice gives at most one message.
// GuardUserInput reports a failing size read itself, which is why that branch only moves the
// focus.
void TTxtFileChoiceView::CheckFile(const std::string& name) {
  int64_t size = -1;
  if (!FileExists(name)) {
    QtUIServices().ShowMessage("File " + name + " not exists.");
    FocusFileBox();
  } else if (!GuardUserInput(name, [&] { size = GetFileSize(name); })) {
    FocusFileBox();
  } else if (size == 0) {
    QtUIServices().ShowMessage("File " + name + " is empty.");
    FocusFileBox();
  } else if (Package.FileSize) {
    Package.FileSize->setText(Q("File Size: " + GetFileSizeText(name)));
  }
}

void TTxtFileChoiceView::FileChosen() {
  const std::string name = Trim(FileName());
  if (name.empty()) return;
  CheckFile(name);
  // Runs even when CheckFile has just reported a problem, since CheckFile returns no result;
  // Validate is what holds the user back.
  DoChange(Package.DataFile);
}

// A missing or disabled box has nothing to check. An empty file passes here, as CheckFile only
// reports it.
bool TTxtFileChoiceView::Validate() {
  if (!Package.DataFile || !Package.DataFile->isEnabled()) return true;
  const std::string name = Trim(FileName());
  if (name.empty()) {
    QtUIServices().ShowMessage("select data file");
    FocusFileBox();
    return false;
  }
  if (!FileExists(name)) {
    QtUIServices().ShowMessage("File " + name + " not exists.");
    FocusFileBox();
    return false;
  }
  return true;
}

// ---- parse view

TTxtParseView::TTxtParseView(TTxtParseUIPackage& package) : Package(package) {
  TTxtParseUIPackage& p = Package;
  // Taken before the user can touch the box, so that SetFileName can restore this delimiter for
  // each new file.
  FResetDelimiter = S(p.Delimiter->currentText());
  auto setting = [this](QObject* sender) { SettingChanged(sender); };
  SetControlEvent(p.Encoding, "OnChange", [this](QObject* s) { EncodingChanged(s); });
  SetControlEvent(p.StartRow, "OnChange", [this](QObject* s) { StartRowChanged(s); });
  SetControlEvent(p.Header, "OnClick", setting);
  SetControlEvent(p.MultiLine, "OnClick", setting);
  SetControlEvent(p.Delimiter, "OnChange", [this](QObject* s) { DelimiterChanged(s); });
  SetControlEvent(p.Quote, "OnChange", setting);
  SetControlEvent(p.FieldCount, "OnChange", setting);
  RegisterEvent(p.Encoding, "OnChange");
  RegisterEvent(p.StartRow, "OnChange");
  RegisterEvent(p.Header, "OnClick");
  RegisterEvent(p.MultiLine, "OnClick");
  RegisterEvent(p.Delimiter, "OnChange");
  RegisterEvent(p.Quote, "OnChange");
  RegisterEvent(p.FieldCount, "OnChange");
  // The two buttons are not registered for switching off: no code writes to them, so Quietly has
  // nothing to silence there.
  SetControlEvent(p.DelimiterCustom, "OnClick", [this](QObject*) { CustomDelimiter(); });
  SetControlEvent(p.QuoteCustom, "OnClick", [this](QObject*) { CustomQuote(); });
  FDetector.SampleReadLimit = TxtSampleBytes;
  FDetector.HeaderReadLimit = TxtHeaderBytes;
}

// Only the call that found the events on turns them on again, so a call made while they are off
// does not enable them too early. An exception from write restores them as well before it travels
// on.
template <class F>
void TTxtParseView::Quietly(F&& write) {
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

std::string TTxtParseView::EncodingText() const { return S(Package.Encoding->currentText()); }
std::string TTxtParseView::DelimiterText() const { return S(Package.Delimiter->currentText()); }
std::string TTxtParseView::QuoteText() const { return S(Package.Quote->currentText()); }

void TTxtParseView::SetDelimiterText(const std::string& text) {
  const int at = Package.Delimiter->findText(Q(text), Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (at >= 0) Package.Delimiter->setCurrentIndex(at);
  // Comes after setCurrentIndex, which replaces the edit text with the item's own, and also shows
  // a text the list does not have.
  Package.Delimiter->setEditText(Q(text));
}

void TTxtParseView::SetQuoteText(const std::string& text) {
  const int at = Package.Quote->findText(Q(text), Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (at >= 0) Package.Quote->setCurrentIndex(at);
  Package.Quote->setEditText(Q(text));
}

void TTxtParseView::SetFileName(const std::string& fileName) {
  TTxtParseUIPackage& p = Package;
  Quietly([&] {
    p.Encoding->setCurrentText("Auto Detect");
    p.StartRow->setValue(1);
    p.Header->setChecked(false);
    p.MultiLine->setChecked(false);
    SetDelimiterText(FResetDelimiter);
    SetQuoteText(p.Quote->count() > 0 ? S(p.Quote->itemText(0)) : std::string());
    p.FieldCount->setValue(0);
    // Matches the unchecked MultiLine box above; SettingChanged enables the count again with it.
    p.FieldCount->setEnabled(false);
  });
  // For a missing file the controls are reset, but the current file and its preview stay.
  if (!FileExists(fileName)) return;
  FCurrentFile = fileName;
  // The controls were reset, not set by the user: everything is detected
  // afresh, also for the file the detector read last (the folder modes hand
  // the first file over again on the folder page's Next).
  FDetector.Params.FileName.clear();
  TBusyCursor busy;
  // Detect is false for an empty file too. The size test still calls LoadPreview then, which
  // clears the previous file's lines; after a failed read the size is not 0 and no second attempt
  // follows.
  if (Detect() || SizeOrNone(fileName) == 0) LoadPreview();
}

bool TTxtParseView::Detect() {
  if (FCurrentFile.empty()) return false;
  // An empty file has nothing to detect (it was reported when chosen).
  if (FileExists(FCurrentFile) && SizeOrNone(FCurrentFile) == 0) return false;
  TTxtParseUIPackage& p = Package;
  TTxtParseParams params;
  params.FileName = FCurrentFile;
  params.EncodingName = EncodingText();
  params.StartRow = p.StartRow->value();
  params.MultiLine = p.MultiLine->isChecked();
  params.Header = p.Header->isChecked();
  params.Delimiter = StrToDelimiter(DelimiterText());
  params.QuoteChar = StrToQuoteChar(QuoteText());
  params.ColumnCount = p.FieldCount->value();
  FLastParams = params;
  if (!GuardUserInput(FCurrentFile, [&] { FDetector.Parse(params); })) return false;
  // Written with events on, the new delimiter, quote or column count would call SettingChanged and
  // so Detect again from inside this call.
  Quietly([&] {
    p.Header->setChecked(FDetector.DetectedHeader);
    // While DelimiterChanged is running, the box keeps the text the user is typing.
    if (!FDelimiterTyped) SetDelimiterText(DelimiterToStr(FDetector.DetectedDelimiter));
    SetQuoteText(QuoteCharToStr(FDetector.DetectedQuote));
    // A count of 0 means none was found and leaves the box as it is.
    if (FDetector.DetectedColumnCount > 0) p.FieldCount->setValue(FDetector.DetectedColumnCount);
  });
  return true;
}

// The box and line count are cleared first, so any early return leaves an empty preview rather
// than lines of another file. An empty file counts as success, a missing or unreadable one does
// not.
bool TTxtParseView::LoadPreview() {
  QPlainTextEdit* box = Package.FileData;
  box->clear();
  FPreviewLines = 0;
  if (Package.EncodingNote) Package.EncodingNote->hide();
  if (FCurrentFile.empty() || !FileExists(FCurrentFile)) return false;
  if (SizeOrNone(FCurrentFile) == 0) return true;
  const std::string encoding = EncodingText();
  int lineCount = 0;
  const bool shown = GuardUserInput(FCurrentFile, [&] {
    TStringList lines;
    const bool cut = ReadFileFirstLines(FCurrentFile, TxtPreviewLineCount, lines, encoding, TxtSampleBytes);
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) text += '\n';
      // Only the last line can be incomplete when the read stopped early: with 40 lines and cut
      // set, just index 39 is marked as cut.
      text += Q(ShownLine(lines[i], TxtShownLineBytes, cut && i + 1 == lines.size()));
    }
    box->setPlainText(text);
    lineCount = int(lines.size());
  });
  if (!shown) {
    box->clear();
    return false;
  }
  ShowEncodingNote(encoding);
  box->verticalScrollBar()->setValue(0);
  FPreviewLines = lineCount;
  // Lowering the maximum also lowers a larger value: with 40 preview lines, a start row of 60
  // becomes 40. Quietly keeps that correction from starting a detection.
  Quietly([&] { Package.StartRow->setMaximum(std::max(1, FPreviewLines)); });
  SelectLine(0);
  box->horizontalScrollBar()->setValue(0);
  return true;
}

void TTxtParseView::ShowEncodingNote(const std::string& encoding) {
  QLabel* note = Package.EncodingNote;
  if (!note) return;
  std::string text;
  // For a named encoding, or when the check fails, the text stays empty and the label is hidden
  // below.
  if (encoding == "Auto Detect")
    GuardUserInput(FCurrentFile, [&] { text = AutoDetectAnsiNotice(FCurrentFile, TxtAnsiNoticeBytes); });
  note->setText(Q(text));
  note->setVisible(!text.empty());
}

// Takes a line number counted from 0; one beyond the document changes nothing.
void TTxtParseView::SelectLine(int line) {
  QPlainTextEdit* box = Package.FileData;
  QTextBlock block = box->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  box->setTextCursor(cursor);
  box->verticalScrollBar()->setValue(line);
  // Setting the cursor may scroll a long line sideways to its end, so the view is moved back to
  // the left edge last.
  box->horizontalScrollBar()->setValue(0);
}

void TTxtParseView::ShowStartRow() {
  int target = Package.StartRow->value() - 1;
  if (FPreviewLines < target || target < 0) target = 0;
  if (target >= FPreviewLines) target = 0;
  SelectLine(target);
}

void TTxtParseView::StartRowChanged(QObject* sender) {
  ShowStartRow();
  SettingChanged(sender);
}

void TTxtParseView::EncodingChanged(QObject* sender) {
  {
    TBusyCursor busy;
    // Runs before the detection because it can lower the start row, which Detect then reads.
    LoadPreview();
  }
  SettingChanged(sender);
}

void TTxtParseView::SettingChanged(QObject* sender) {
  if (FCurrentFile.empty()) return;
  Package.FieldCount->setEnabled(Package.MultiLine->isChecked());
  {
    // The inner block ends the busy cursor before DoChange runs whatever listens to this view. A
    // failed detection or an empty file returns here, so listeners hear nothing.
    TBusyCursor busy;
    if (!Detect()) return;
  }
  DoChange(sender);
}

// A text names a delimiter if converting it to one and back gives the same text: "TAB" survives
// the round trip, "TA" does not.
bool TTxtParseView::NamesDelimiter(const std::string& text) {
  return !text.empty() && DelimiterToStr(StrToDelimiter(text)) == text;
}

void TTxtParseView::DelimiterChanged(QObject* sender) {
  // A half-typed name leaves the last detection in force; Validate reports it if it is still there
  // on Next.
  if (!NamesDelimiter(DelimiterText())) return;
  // Tells Detect not to rewrite the box. It has to be cleared on the exception path too, or later
  // detections would no longer show their delimiter.
  FDelimiterTyped = true;
  try {
    SettingChanged(sender);
  } catch (...) {
    FDelimiterTyped = false;
    throw;
  }
  FDelimiterTyped = false;
}

bool TTxtParseView::Validate() {
  const std::string text = DelimiterText();
  if (text.empty() || NamesDelimiter(text)) return true;
  QtUIServices().ShowMessage("The delimiter \"" + text + "\" is neither one character nor TAB or WHITESPACE.");
  Package.Delimiter->setFocus();
  return false;
}

void TTxtParseView::CustomDelimiter() {
  std::string value;
  if (!QtUIServices().InputBox("Custom Delimiter", "Delimiter", value)) return;
  QComboBox* box = Package.Delimiter;
  int at = box->findText(Q(value), Qt::MatchFixedString);  // letter case ignored
  // Events are off so that the detection runs once, through the call below. That call is also
  // needed when the item was already current, as selecting it again raises no change.
  Quietly([&] {
    if (at < 0) {
      box->addItem(Q(value));
      at = box->count() - 1;
    }
    box->setCurrentIndex(at);
  });
  SettingChanged(box);
}

void TTxtParseView::CustomQuote() {
  std::string value;
  if (!QtUIServices().InputBox("Custom Quote Char", "Quote Char", value)) return;
  QComboBox* box = Package.Quote;
  int at = box->findText(Q(value), Qt::MatchFixedString);
  // Works as in CustomDelimiter: the new item lands at the end, so its index is the count less
  // one.
  Quietly([&] {
    if (at < 0) {
      box->addItem(Q(value));
      at = box->count() - 1;
    }
    box->setCurrentIndex(at);
  });
  SettingChanged(box);
}

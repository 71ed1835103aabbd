/*
 * Builds the text source page and adapts it to a flavour of text file. The constructor sets the
 * starting values; SetTextKind then picks one row of TextKinds and writes it into controls that it
 * finds by name. A control renamed in the constructor must be renamed in SetTextKind too.
 */
#include "ui/source/UOpenTxtDlg.h"

#include "ui/framework/UElidedLabel.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageLayout.h"
#include "ui/framework/UTextComboBox.h"
#include "ui/framework/UUIPackage.h"
#include "ui/source/UTxtSourceUIPackage.h"

namespace {
// One flavour of text file, with the values SetTextKind puts into the page.
struct TTextKind {
  const char* Kind;
  const char* Delimiter;  // nullptr: unchanged
  const char* DefaultExt;
  const char* Filter;
};
// The delimiters are entries of cbbDelimiter's own list, so TAB is the word shown in the box and
// not a tab character.
const TTextKind TextKinds[] = {
    {"Txt", nullptr, "txt", "Text file (*.txt)|*.txt|All files (*.*)|*.*"},
    {"Csv", ",", "csv", "CSV file (*.csv)|*.csv|All files (*.*)|*.*"},
    {"Tsv", "TAB", "tsv", "TSV file (*.tsv)|*.tsv|All files (*.*)|*.*"},
};
}  // namespace

TOpenTxtDlg::TOpenTxtDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TOpenTxtDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDataFile", "Open a file", w), 0, 0);
  g->addWidget(NewControl<TFilenameComboEdit>("edtDataFile", w), 0, 1, 1, 2);
  // The size stands over the check boxes, in room they take anyway: the
  // page does not widen once a file is chosen.
  g->addWidget(NewControl<TElidedLabel>("lblFileSize", w, "File Size: 9.999 KB"), 0, 3, 1, 3);
  g->addWidget(NewLabel("lblEncoding", "Encoding", w), 1, 0);
  auto* encoding = NewControl<QComboBox>("cbbEncoding", w);
  encoding->addItems({"Auto Detect", "Ansi", "UTF-8", "Unicode", "Unicode Big Endian"});
  encoding->setCurrentIndex(0);
  g->addWidget(encoding, 1, 1);
  g->addWidget(NewLabel("lblDelimiter", "Delimiter", w), 2, 0);
  auto* delimiter = NewControl<TTextComboBox>("cbbDelimiter", w);
  delimiter->addItems({",", "|", "#", "TAB", "WHITESPACE"});
  delimiter->setEditText(",");
  g->addWidget(delimiter, 2, 1);
  auto* customDelimiter = NewControl<QPushButton>("btnDelimiterCustom", w, "...");
  customDelimiter->setFixedWidth(32);
  g->addWidget(customDelimiter, 2, 2);
  g->addWidget(NewLabel("lblQuote", "Quote", w), 3, 0);
  auto* quote = NewControl<TTextComboBox>("cbbQuote", w);
  quote->addItems({"\"", "'"});
  quote->setCurrentIndex(0);
  // lineEdit() is null on a combo box that is not editable, so cbbQuote has to stay editable. The
  // limit allows a single quote character.
  quote->lineEdit()->setMaxLength(1);
  g->addWidget(quote, 3, 1);
  auto* customQuote = NewControl<QPushButton>("btnQuoteCustom", w, "...");
  customQuote->setFixedWidth(32);
  g->addWidget(customQuote, 3, 2);
  g->addWidget(NewControl<QCheckBox>("chkHeader", w, "Field Name In File Header"), 1, 3, 1, 3);
  g->addWidget(NewControl<QCheckBox>("chkMultiLine", w, "Has Multi-Line Record"), 2, 3, 1, 3);
  g->addWidget(NewLabel("lblFieldCount", "Column Count", w), 3, 3);
  auto* count = NewControl<QSpinBox>("edtFieldCount", w);
  count->setRange(0, TxtMostColumns);
  count->setEnabled(false);
  g->addWidget(count, 3, 4);
  g->addWidget(NewLabel("lblStartRow", "Start Row", w), 4, 0);
  auto* start = NewControl<QSpinBox>("edtStartRow", w);
  // The range goes in before the value because a spin box clamps what it is given: 0 would become
  // 1, and 150 would become 100.
  start->setRange(1, 100);
  start->setValue(1);
  g->addWidget(start, 4, 1);
  g->addWidget(NewLabel("lblFileData", "Show Top 100 Rows ", w), 4, 3, 1, 3);
  auto* data = NewControl<QPlainTextEdit>("edtFileData", w);
  data->setReadOnly(true);
  // Each line of the file stays on one display line; long records are reached with the horizontal
  // scroll bar.
  data->setLineWrapMode(QPlainTextEdit::NoWrap);
  data->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  g->addWidget(data, 5, 0, 1, 6);
  // Shown when "Auto Detect" reads the file as Windows-1252.
  auto* note = NewLabel("lblEncodingNote", "", w);
  note->setWordWrap(true);
  note->hide();
  g->addWidget(note, 6, 0, 1, 6);
  g->setRowStretch(5, 1);
  g->setColumnStretch(1, 1);
}

// Compares the name exactly, case included, so "csv" matches no row and the page stays as it was.
// Txt leaves the delimiter alone: after Csv and then Txt the box still holds a comma.
void TOpenTxtDlg::SetTextKind(const std::string& kind) {
  for (const TTextKind& k : TextKinds) {
    if (kind != k.Kind) continue;
    auto* file = FindControl<TFilenameComboEdit>(this, "edtDataFile");
    file->DefaultExt = k.DefaultExt;
    file->Filter = k.Filter;
    // setEditText has an effect only while the box is editable.
    if (k.Delimiter) FindControl<QComboBox>(this, "cbbDelimiter")->setEditText(k.Delimiter);
    return;
  }
}

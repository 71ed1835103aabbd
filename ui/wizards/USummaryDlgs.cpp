/*
 * Builds the summary page, with or without a preview grid, and fills its text from the session.
 * Both page classes share one protected constructor whose flag picks the form name and the extra
 * rows. The controls are kept in no fields: they are found by object name, so renaming one breaks
 * its lookup.
 */
#include "ui/wizards/USummaryDlgs.h"

#include <QGridLayout>

#include "core/UConvertSession.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UUIPackage.h"

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent) : TSimpleSummaryDlg(parent, false) {}

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent, bool preview) : TSummaryDlg(parent) {
  NameForm(preview ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg");
  AddStandardButtons();
  auto* grid = new QGridLayout(WorkArea());
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setVerticalSpacing(8);
  grid->addWidget(NewLabel("lblSummary", "Summary", WorkArea()), 0, 0, 1, 4);
  auto* summary = new QPlainTextEdit(WorkArea());
  summary->setObjectName("memSummary");
  summary->setReadOnly(true);
  grid->addWidget(summary, 1, 0, 1, 4);
  // Next free grid row. Without a preview the options start at row 2; with one, its label takes
  // row 2 and its grid row 3, so they start at row 4.
  int row = 2;
  if (preview) {
    grid->addWidget(NewLabel("lblPreview", "Preview", WorkArea()), row++, 0, 1, 4);
    auto* previewGrid = new TGrid(WorkArea());
    previewGrid->setObjectName("grdPreview");
    grid->addWidget(previewGrid, row++, 0, 1, 4);
    // The increment has already passed the preview grid, hence row - 1. It shares spare height
    // equally with the summary text in row 1.
    grid->setRowStretch(row - 1, 1);
  }
  grid->setRowStretch(1, 1);

  grid->addWidget(NewLabel("lblConvertRows", "Convert Rows ", WorkArea()), row, 0);
  auto* convertRows = new QComboBox(WorkArea());
  convertRows->setObjectName("cbbConvertRows");
  convertRows->addItems({"All", "Part"});
  convertRows->setCurrentIndex(0);
  grid->addWidget(convertRows, row, 1);
  auto* rows = new QSpinBox(WorkArea());
  rows->setObjectName("edtConvertRows");
  // The upper bound is the largest 32-bit signed int, the most a QSpinBox can hold; negative
  // counts can't be entered.
  rows->setRange(0, 2147483647);
  // Hidden to match the initial choice, All, which needs no row count.
  rows->hide();
  grid->addWidget(rows, row, 2);
  ++row;
  auto* skipLabel = NewLabel("lblSkipRows", "Skip Rows", WorkArea());
  grid->addWidget(skipLabel, row, 0);
  auto* skip = new QSpinBox(WorkArea());
  skip->setObjectName("edtSkipRows");
  skip->setRange(0, 2147483647);
  grid->addWidget(skip, row, 1);
  ++row;
  grid->addWidget(NewLabel("lblErrorsToAllow", "Errors to allow", WorkArea()), row, 0);
  auto* errors = new QSpinBox(WorkArea());
  errors->setObjectName("edtErrorsToAllow");
  errors->setRange(0, 2147483647);
  grid->addWidget(errors, row, 1);
  ++row;
  grid->addWidget(NewLabel("lblLogFile", "Log File", WorkArea()), row, 0);
  auto* log = new TFilenameComboEdit(WorkArea());
  log->setObjectName("edtLogFile");
  log->Filter = "Log files (*.log)|*.log|All files (*.*)|*.*";
  log->DefaultExt = "log";
  grid->addWidget(log, row, 1, 1, 3);
  // Spare width goes to column 3, which only the full-width rows and the log file box reach, so
  // the spin boxes stay narrow.
  grid->setColumnStretch(3, 1);
}

// Replaces the whole text, so it has to be called again before the page is shown whenever the
// session has changed, as the Map Items step does.
void TSimpleSummaryDlg::ShowSummary(TConvertSession& session) {
  FindControl<QPlainTextEdit>(this, "memSummary")->setPlainText(QString::fromStdString(session.GetDescription()));
}

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent) : TSimpleSummaryDlg(parent, true) {}

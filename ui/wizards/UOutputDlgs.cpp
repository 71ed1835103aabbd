#include "ui/wizards/UOutputDlgs.h"

#include <QGridLayout>

#include "ui/framework/UUIPackage.h"

namespace {
QLabel* Line(const char* name, QWidget* parent) {
  QLabel* label = NewLabel(name, QString(), parent);
  label->setMinimumHeight(label->fontMetrics().height() + 2);
  // A long run line (the final one names source and destination) wraps
  // onto more lines at the page's edge rather than widening the window.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setWordWrap(true);
  return label;
}

// A run bar drawn flat: the style's shaded bar costs a large part of a
// millisecond to paint, and the bars of a run over many small files change
// with every file.
QProgressBar* RunBar(const char* name, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setTextVisible(false);
  bar->setStyleSheet(
      "QProgressBar { border: 1px solid #9a9a9a; border-radius: 2px; background: #ffffff; }"
      "QProgressBar::chunk { background: #308cc6; }");
  return bar;
}

// The percent figure beside a bar: one short line.
QLabel* PercentLabel(const char* name, QWidget* parent) {
  QLabel* label = Line(name, parent);
  label->setWordWrap(false);
  label->setMinimumWidth(48);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  return label;
}
}  // namespace

TOutputDlg::TOutputDlg(QWidget* parent) : TOutputDlg(parent, false) {}

TOutputDlg::TOutputDlg(QWidget* parent, bool batch) : TConvertDlg(parent) {
  NameForm(batch ? "TOutputAllDlg" : "TOutputDlg");
  QPushButton* back = AddButton("btnBack", "Back");
  QPushButton* stop = AddButton("btnStop", "Stop");
  stop->setEnabled(false);
  QPushButton* close = AddButton("btnClose", "Close");
  close->setToolTip("Close wizard and see import results");
  QPushButton* save = AddButton("btnSaveConfig", "Save Session");
  QPushButton* view = AddButton("btnView", "View");
  view->setEnabled(false);
  connect(back, &QPushButton::clicked, this, [this] { DoBack(); });
  connect(stop, &QPushButton::clicked, this, [this] { btnStopClick(); });
  connect(close, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(save, &QPushButton::clicked, this, [this] { btnSaveConfigClick(); });
  connect(view, &QPushButton::clicked, this, [this] { btnViewClick(); });

  auto* grid = new QGridLayout(WorkArea());
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setVerticalSpacing(6);
  int row = 0;
  if (batch) {
    grid->addWidget(Line("lblBatchNotify", WorkArea()), row++, 0, 1, 2);
    grid->addWidget(RunBar("pbBatch", WorkArea()), row, 0);
    grid->addWidget(PercentLabel("lblBatchPercent", WorkArea()), row++, 1);
    grid->addWidget(Line("lblBatchMessage", WorkArea()), row++, 0, 1, 2);
  }
  grid->addWidget(Line("lblNotify", WorkArea()), row++, 0, 1, 2);
  grid->addWidget(RunBar("pbConvert", WorkArea()), row, 0);
  grid->addWidget(PercentLabel("lblPercent", WorkArea()), row++, 1);
  grid->addWidget(Line("lblMessage", WorkArea()), row++, 0, 1, 2);
  grid->addWidget(NewLabel("lblOutput", "Output", WorkArea()), row++, 0, 1, 2);
  auto* memo = new QPlainTextEdit(WorkArea());
  memo->setObjectName("memOutput");
  memo->setReadOnly(true);
  grid->addWidget(memo, row, 0, 1, 2);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(0, 1);
}

void TOutputDlg::BeginConvert() {
  for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"})
    FindControl<QPushButton>(this, name)->setEnabled(false);
  FindControl<QPushButton>(this, "btnStop")->setEnabled(true);
}

void TOutputDlg::EndConvert() {
  for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"})
    FindControl<QPushButton>(this, name)->setEnabled(true);
  FindControl<QPushButton>(this, "btnStop")->setEnabled(false);
}

void TOutputDlg::btnStopClick() {
  // A run that is told to stop says "Stopped" itself, in this box and in its
  // log; the page says it only when nothing listens.
  if (OnStop) OnStop(this);
  else FindControl<QPlainTextEdit>(this, "memOutput")->appendPlainText("Stopped");
  FindControl<QPushButton>(this, "btnClose")->setEnabled(true);
}

void TOutputDlg::btnSaveConfigClick() {
  if (OnSaveSession) OnSaveSession(this);
}

void TOutputDlg::btnViewClick() {
  if (OnView) OnView(this);
}

void TOutputDlg::btnCloseClick() {
  bool mayClose = false;
  if (OnCloseQuery) {
    OnCloseQuery(this, mayClose);
  } else {
    mayClose = true;
  }
  if (mayClose) Close();
}

TOutputAllDlg::TOutputAllDlg(QWidget* parent) : TOutputDlg(parent, true) {}

#include "ui/source/UTreePageLayout.h"

#include <QHeaderView>
#include <QSplitter>
#include <QStackedWidget>

#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageLayout.h"
#include "ui/framework/UWizardDlg.h"

void LayOutTreePage(QWidget* w, bool valueNode) {
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDataFile", "Data File", w), 0, 0);
  g->addWidget(NewControl<TFilenameComboEdit>("edtDataFile", w), 0, 1, 1, 3);
  auto* split = NewControl<QSplitter>("splTree", w, Qt::Horizontal);
  auto* tree = NewControl<QTreeWidget>("tvNodes", split);
  tree->setHeaderHidden(true);
  auto* right = new QWidget(split);
  split->addWidget(tree);
  split->addWidget(right);
  split->setStretchFactor(1, 2);
  QGridLayout* r = new QGridLayout(right);
  r->setContentsMargins(0, 0, 0, 0);
  int row = 0;
  if (valueNode) r->addWidget(NewLabel("lblValueNode", "Value Node:", right), row++, 0, 1, 4);
  r->addWidget(NewLabel("lblSubLevel", "Data Level", right), row, 0);
  r->addWidget(NewControl<QComboBox>("cbbSubLevel", right), row, 1);
  r->addWidget(NewLabel("lblShowAs", "Show As", right), row, 2);
  auto* showAs = NewControl<QComboBox>("cbbShowAs", right);
  showAs->addItems({"Grid", "Text"});
  r->addWidget(showAs, row++, 3);
  r->addWidget(NewControl<TGrid>("grdSheet", right), row, 0, 1, 4);
  auto* text = NewControl<QPlainTextEdit>("edtFileContent", right);
  text->setReadOnly(true);
  text->setMaximumHeight(110);
  r->addWidget(text, row + 1, 0, 1, 4);
  r->setRowStretch(row, 1);
  r->setColumnStretch(1, 1);
  r->setColumnStretch(3, 1);
  g->addWidget(split, 1, 0, 1, 4);
  g->addWidget(NewControl<QLabel>("lblRows", w), 2, 0, 1, 4);
  g->setRowStretch(1, 1);
  g->setColumnStretch(1, 1);
}

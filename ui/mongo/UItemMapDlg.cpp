#include "ui/mongo/UItemMapDlg.h"

#include <QHeaderView>

#include "ui/framework/UPageLayout.h"

TItemMapDlg::TItemMapDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TItemMapDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  auto* tables = NewControl<TGrid>("grdTables", w);
  tables->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 56},
                      {"clmSourceTable", "Source File", TGridColumnKind::Text, 140},
                      {"clmDestTable", "Collection", TGridColumnKind::List, 130},
                      {"clmFields", "Fields", TGridColumnKind::Button, 60},
                      {"clmResult", "Result", TGridColumnKind::Image, 56},
                      {"clmRows", "Rows", TGridColumnKind::Text, 60}});
  g->addWidget(tables, 0, 0, 1, 3);
  g->addWidget(NewControl<QPushButton>("btnSelectAll", w, "Select All"), 1, 0);
  g->addWidget(NewControl<QPushButton>("btnSelectNone", w, "Select None"), 1, 1, Qt::AlignLeft);
  g->setRowStretch(0, 1);
  g->setColumnStretch(2, 1);
}

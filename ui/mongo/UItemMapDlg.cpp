#include "ui/mongo/UItemMapDlg.h"

#include <QHeaderView>

#include "ui/framework/UPageLayout.h"

TItemMapDlg::TItemMapDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TItemMapDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  auto* tables = NewControl<TGrid>("grdTables", w);
  // Result and Rows are shown by the per-item result grid of the run page.
  tables->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 56},
                      {"clmSourceTable", "Source Item", TGridColumnKind::Button, 180},
                      {"clmDestTable", "Destination Item", TGridColumnKind::List, 180},
                      {"clmFields", "Fields", TGridColumnKind::Image, 60},
                      {"clmResult", "Result", TGridColumnKind::Text, 80, false},
                      {"clmRows", "Rows", TGridColumnKind::Button, 60, false}});
  g->addWidget(tables, 0, 0, 1, 3);
  g->addWidget(NewControl<QPushButton>("btnSelectAll", w, "Select All"), 1, 0);
  g->addWidget(NewControl<QPushButton>("btnSelectNone", w, "Select None"), 1, 1, Qt::AlignLeft);
  // Files that go to one collection, said under the grid.
  auto* shared = NewLabel("lblSharedCollections", "", w);
  shared->setWordWrap(true);
  shared->hide();
  g->addWidget(shared, 2, 0, 1, 3);
  // Collections the rows name that the database lacks: the run makes them.
  auto* fresh = NewLabel("lblNewCollections", "", w);
  fresh->setWordWrap(true);
  fresh->hide();
  g->addWidget(fresh, 3, 0, 1, 3);
  g->setRowStretch(0, 1);
  g->setColumnStretch(2, 1);
}

/*
 * Builds a wizard page with a one-column collection grid, which takes the spare height, above a
 * radio group for the import type; it loads no collections itself.
 */
#include "ui/mongo/UDestMongoCollectionListDlg.h"

#include <QHeaderView>

#include "ui/framework/UPageLayout.h"
#include "ui/framework/URadioGroup.h"

TDestMongoCollectionListDlg::TDestMongoCollectionListDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TDestMongoCollectionListDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  auto* list = NewControl<TGrid>("grdCollectionList", w);
  list->SetColumns({{"clmCollection", "Collection", TGridColumnKind::Text, 260}});
  list->horizontalHeader()->setStretchLastSection(true);
  g->addWidget(list, 0, 0);
  auto* type = NewControl<TRadioGroup>("rgConvertType", w, QString("Import Type"));
  type->SetItems({"Replace", "Append"});
  // Index 0 is Replace, so the page starts with it chosen.
  type->SetItemIndex(0);
  g->addWidget(type, 1, 0);
  g->setRowStretch(0, 1);
}

/*
 * Lays out the MongoDB collection page in a four-column grid: the collection and load type on top,
 * the field map in the middle and the selection buttons below, with nothing filled in or connected
 * in the constructor.
 */
#include "ui/mongo/USetMongoCollectionDlg.h"

#include "ui/framework/UPageLayout.h"
#include "ui/framework/UTextComboBox.h"

TSetMongoCollectionDlg::TSetMongoCollectionDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TSetMongoCollectionDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDestCollection", "Collection", w), 0, 0);
  auto* collection = NewControl<TTextComboBox>("cbbDestCollection", w);
  g->addWidget(collection, 0, 1, 1, 3);
  g->addWidget(NewLabel("lblLoadType", "Load Type", w), 1, 0);
  auto* load = NewControl<QComboBox>("cbbLoadType", w);
  load->addItems({"Append", "Replace"});
  // The page starts on "Append", the choice that does not drop the collection.
  load->setCurrentIndex(0);
  g->addWidget(load, 1, 1);
  // Why the server would refuse the collection name typed, while it would.
  auto* refused = NewLabel("lblCollectionRefused", "", w);
  // The reason is a sentence of varying length and has only columns 2 and 3, so it wraps.
  refused->setWordWrap(true);
  refused->setStyleSheet("color: #b00020;");
  // Hidden from the start, as there is no reason to show yet.
  refused->hide();
  g->addWidget(refused, 1, 2, 1, 2);
  auto* fields = NewControl<TGrid>("grdFields", w);
  // The format and null-if columns are not offered for collections.
  fields->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 60},
                      {"clmFileData", "File Column", TGridColumnKind::Text, 220},
                      {"clmFieldName", "Collection Field", TGridColumnKind::PickList, 220},
                      {"clmDataFormat", "Date/Number Format", TGridColumnKind::PickList, 110, false},
                      {"clmNullIf", "NULLIF", TGridColumnKind::Text, 80, false}});
  g->addWidget(fields, 2, 0, 1, 4);
  g->addWidget(NewControl<QPushButton>("btnSelectAll", w, "Select All"), 3, 0);
  g->addWidget(NewControl<QPushButton>("btnSelectNone", w, "Select None"), 3, 1, Qt::AlignLeft);
  // Row 2 holds the field grid, so spare height goes there and not to the single-line rows.
  g->setRowStretch(2, 1);
  g->setColumnStretch(3, 1);
}

#include "ui/source/UOpenExcelDlg.h"

#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageLayout.h"
#include "ui/framework/UTextComboBox.h"

TOpenExcelDlg::TOpenExcelDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TOpenExcelDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDataFile", "Open an Excel file", w), 0, 0);
  auto* file = NewControl<TFilenameComboEdit>("edtDataFile", w);
  file->DefaultExt = "xls";
  file->Filter = "Excel files (*.xls,*.xlsx,*.xlsm)|*.xls;*.xlsx;*.xlsm";
  g->addWidget(file, 0, 1, 1, 3);
  g->addWidget(NewLabel("lblSheet", "Sheet", w), 1, 0);
  // Editable: a saved sheet the workbook lacks stays readable in the box.
  auto* sheet = NewControl<TTextComboBox>("cbbSheet", w);
  sheet->setMinimumContentsLength(16);
  g->addWidget(sheet, 1, 1);
  g->addWidget(NewControl<QCheckBox>("chkHeader", w, "Fieldname in Header"), 1, 2);
  g->addWidget(NewControl<TGrid>("grdSheet", w), 2, 0, 1, 4);
  g->addWidget(NewControl<QLabel>("lblRows", w), 3, 0, 1, 4);
  // What the chosen sheets and header flag leave unread (a later sheet
  // sharing no column name with the first one, say); shown only then. It
  // wraps within the page's width rather than widen it.
  auto* note = NewLabel("lblSheetNote", "", w);
  note->setWordWrap(true);
  note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  note->hide();
  g->addWidget(note, 4, 0, 1, 4);
  g->setRowStretch(2, 1);
  g->setColumnStretch(3, 1);
}

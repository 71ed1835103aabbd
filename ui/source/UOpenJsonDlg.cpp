/*
 * Builds the JSON page by running the shared tree-page layout for Json.
 */
#include "ui/source/UOpenJsonDlg.h"

#include "ui/source/UTreePageLayout.h"

TOpenJsonDlg::TOpenJsonDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TOpenJsonDlg");
  AddStandardButtons();
  LayOutTreePage(WorkArea(), TTreePageKind::Json);
}

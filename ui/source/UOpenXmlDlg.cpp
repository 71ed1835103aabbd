/*
 * Builds the XML page by running the shared tree-page layout for Xml.
 */
#include "ui/source/UOpenXmlDlg.h"

#include "ui/source/UTreePageLayout.h"

TOpenXmlDlg::TOpenXmlDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TOpenXmlDlg");
  AddStandardButtons();
  LayOutTreePage(WorkArea(), TTreePageKind::Xml);
}

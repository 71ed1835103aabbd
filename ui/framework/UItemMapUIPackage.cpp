/*
 * Looks up the item map's grid and both selection buttons by control name.
 */
#include "ui/framework/UItemMapUIPackage.h"

void TItemMapUIPackage::Bind(QWidget* page) {
  TablesGrid = FindControl<TGrid>(page, "grdTables");
  SelectAllButton = FindControl<QPushButton>(page, "btnSelectAll");
  SelectNoneButton = FindControl<QPushButton>(page, "btnSelectNone");
}

/*
 * Binds the data-file controls of a source page by a small rule table and builds the names of
 * recent-file lists. BindFileBox picks the rule for the page kind, then looks the controls up
 * strictly or leniently by set type.
 */
#include "ui/source/USourcePageShape.h"

#include "ui/framework/UUIPackage.h"

namespace {
struct TFileBoxRule {
  TFileBoxPage Page;
  bool LenientInSets;
  bool HasFileSize;
};
constexpr TFileBoxRule Rules[] = {
    {TFileBoxPage::Text, true, true},
    {TFileBoxPage::Excel, true, false},
    {TFileBoxPage::Tree, false, false},
};
}  // namespace

TFileBoxBinding BindFileBox(QWidget* page, TFileBoxPage kind, const std::string& setType) {
  // Starts at the first row, so rule is not null even for a kind without a row.
  const TFileBoxRule* rule = &Rules[0];
  for (const TFileBoxRule& r : Rules)
    if (r.Page == kind) rule = &r;
  TFileBoxBinding b;
  const bool many = setType != SetType1To1;
  if (!many || !rule->LenientInSets) {
    b.DataFile = FindControl<TFilenameComboEdit>(page, "edtDataFile");
    if (rule->HasFileSize && !many) b.FileSize = FindControl<QLabel>(page, "lblFileSize");
  } else {
    b.DataFile = FindControlOrNil<TFilenameComboEdit>(page, "edtDataFile");
    if (rule->HasFileSize) b.FileSize = FindControlOrNil<QLabel>(page, "lblFileSize");
    b.DataFileLabel = FindControlOrNil<QLabel>(page, "lblDataFile");
  }
  if (many) {
    // The lenient lookup may have found nothing, hence the null checks.
    if (b.DataFile) b.DataFile->setEnabled(false);
    if (b.FileSize) b.FileSize->hide();
  }
  return b;
}

std::string RecentListKey(const std::string& listName) { return "Software\\Quenlark\\Brindlecast\\" + listName; }

std::string TextRecentListName(const std::string& defaultExt) {
  // "txt" gives "txtlist".
  return (defaultExt.empty() ? std::string("csv") : defaultExt) + "list";
}

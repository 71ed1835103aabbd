/*
 * Builds the folder page and fills its filter box from one line of text. The constructor creates,
 * names and places the controls; SetFileFilters later finds cbbFilter by that name and refills it
 * with what SplitQuotedList returns. The splitter touches no control, so it works without a page.
 */
#include "ui/source/UOpenFolderDlg.h"

#include "ui/framework/UBalloonHint.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UPageLayout.h"
#include "ui/framework/UTextComboBox.h"
#include "ui/framework/UUIPackage.h"
#include "ui/source/USourcePageShape.h"

TOpenFolderDlg::TOpenFolderDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TOpenFolderDlg");
  AddStandardButtons(false);
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDataFolder", "Data Folder", w), 0, 0);
  auto* folder = NewControl<TDirectoryComboEdit>("edtDataFolder", w);
  folder->SetRegKey(RecentListKey("folderlist"));
  g->addWidget(folder, 0, 1, 1, 3);
  g->addWidget(NewLabel("lblFilter", "Filter", w), 1, 0);
  auto* filter = NewControl<TTextComboBox>("cbbFilter", w);
  g->addWidget(filter, 1, 1);
  g->addWidget(NewControl<QCheckBox>("chkRecursive", w, "Recursive Folders"), 1, 2);
  g->addWidget(NewControl<QPushButton>("btnPreview", w, "Preview"), 1, 3);
  g->addWidget(NewControl<QLabel>("lblFileCount", w, "Files:"), 2, 1, 1, 3);
  auto* first = NewControl<QLabel>("lblFirstFile", w, "First File: ");
  first->setWordWrap(true);
  g->addWidget(first, 3, 1, 1, 3);
  g->addWidget(NewControl<QCheckBox>("chkMoveFiles", w, "After Converting, move successful files to another folder"),
               4, 1, 1, 3);
  g->addWidget(NewLabel("lblMoveToFolder", "Move To Folder", w), 5, 0);
  auto* moveTo = NewControl<TDirectoryComboEdit>("edtMoveToFolder", w);
  // Disabled at first to match chkMoveFiles, which starts unticked.
  moveTo->setEnabled(false);
  g->addWidget(moveTo, 5, 1, 1, 3);
  // The reminder to preview, shown over the page below right of Preview.
  NewControl<TBalloonHint>("hintPreview", this);
  g->setRowStretch(6, 1);
  g->setColumnStretch(1, 1);
}

// Walks the text once with p; each round of the outer loop reads one item. The list "a;b";c gives
// a;b and c, and an empty list gives no items.
std::vector<std::string> SplitQuotedList(const std::string& list, char separator) {
  std::vector<std::string> items;
  size_t p = 0;
  const size_t n = list.size();
  while (p < n) {
    std::string item;
    if (list[p] == '"') {
      ++p;
      while (p < n) {
        if (list[p] == '"') {
          // A doubled quote inside quotes stands for one quote character and does not end the
          // quoted part.
          if (p + 1 < n && list[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        // A quote left open takes the rest of the list, separators included.
        item += list[p++];
      }
      while (p < n && list[p] != separator) item += list[p++];
    } else {
      while (p < n && list[p] != separator) item += list[p++];
    }
    items.push_back(item);
    if (p < n) {
      ++p;  // the separator
      // Keeps the empty item after a closing separator: for the list a; p reaches 2, the loop is
      // about to end, and the second item is added here.
      if (p == n) items.emplace_back();
    }
  }
  return items;
}

void TOpenFolderDlg::SetFileFilters(const std::string& list) {
  auto* box = FindControl<QComboBox>(this, "cbbFilter");
  box->clear();
  for (const std::string& item : SplitQuotedList(list)) box->addItem(QString::fromStdString(item));
  if (box->count() > 0) box->setCurrentIndex(0);
}

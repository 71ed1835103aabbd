/*
 * Feeds the JSON page's tree and preview grid from one shared reader, FReader. Child names and
 * previews each set the file, item path and sub-level anew, open the reader, and close it when
 * done, so neither depends on what the other left behind. Tree positions are written as paths:
 * ChildPath builds them from nodes, and WalkPath turns a saved path back into a chosen node.
 */
#include "ui/source/UJsonSourceUIPackage.h"

#include "core/UFileUtil.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "sources/UJsonUtil.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/source/UExcelSourceUIPackage.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The layout probes that make the root an array, in the order they are asked.
bool (*const ArrayProbes[])(const std::string&) = {UJsonUtil::IsJsonArrayFile, UJsonUtil::IsOneObjectPerLine,
                                                   UJsonUtil::IsMultiLineObjects};
}  // namespace

void TJsonSourceView::ReadAhead(const std::string& file, TReadWatch& watch) {
  // The reader is closed before its document is replaced, here and in DropReadAhead.
  FReader.Close();
  FReader.SetDocument(TJsonReader::ReadDocument(file, &watch));
}

void TJsonSourceView::DropReadAhead() {
  FReader.Close();
  FReader.SetDocument(nullptr);
}

std::string TJsonSourceView::ReadRootText() {
  // An empty file skips the probes and gets the root "{}"; otherwise the first probe that answers
  // yes decides for "[]".
  if (GetFileSize(FLoadedFile) > 0)
    for (auto probe : ArrayProbes)
      if (probe(FLoadedFile)) return "[]";
  return "{}";
}

TStringList TJsonSourceView::ReadChildTexts(const std::string& path) {
  FReader.Close();
  FReader.SetFileName(FLoadedFile);
  FReader.SetDataItem(path);
  // One level is enough, since deeper names are read when their own node opens.
  FReader.SetSublevel(1);
  FReader.Open();
  TStringList names = FReader.ItemNames();
  FReader.Close();
  return names;
}

// Unnamed objects are told apart by position: the first "{}" under "[]" gives "[]^0", and a key
// "name" below it gives "[]^0|name".
std::string TJsonSourceView::ChildPath(const std::string& parentPath, QTreeWidgetItem* child) const {
  const std::string text = S(child->text(0));
  if (text == "{}") return parentPath + "^" + std::to_string(child->parent()->indexOfChild(child));
  return parentPath + "|" + text;
}

void TJsonSourceView::ReadPreview() {
  FReader.Close();
  TBusyCursor busy;
  FReader.SetFileName(FLoadedFile);
  FReader.SetDataItem(FDataItem);
  FReader.SetSublevel(Sublevel());
  FReader.Open();
  // Taken right after Open, while the reader is still at its start; FillPreviewGrid moves it on.
  Package.ValueNode->setText(Q(FReader.CurrentSegment()));
  Package.Rows->setText(QString::number(FReader.RowCount()) + " Rows");
  FillPreviewGrid(Package.Grid, FReader, TreePreviewRowCount);
  SetShownColumns(FReader.ColumnCount());
  FReader.Close();
}

void TJsonSourceView::RootExpanded(QTreeWidgetItem* root) {
  const QString text = root->text(0);
  if (text == "[]" && root->childCount() > 0 && root->child(0)->text(0) == "{}") {
    ExpandNode(root->child(0));
  } else if (text == "{}" && root->childCount() == 1) {
    SelectNode(root->child(0));
  }
}

// Follows the path from the root, opening each node so that its children exist for the next
// lookup. With "[]^0|items^2", "[]" matches the root, ^0 steps to its first child, "items" is
// found below that, and ^2 takes its third child. Several indexes may follow one name, as in
// "a^1^0".
void TJsonSourceView::WalkPath(const std::string& path) {
  QTreeWidgetItem* root = Root();
  QTreeWidgetItem* current = root;
  bool first = true;
  for (const std::string& raw : SplitString(path, "|")) {
    const std::string segment = Trim(raw);
    const bool atStart = first;
    first = false;
    // A bare root marker moves nowhere, but it does use up the first position, so the next segment
    // is looked up among the root's children.
    if (segment == "{}" || segment == "[]") continue;
    const size_t caret = segment.find('^');
    const std::string name = segment.substr(0, caret);
    QTreeWidgetItem* node = nullptr;
    if (atStart && root && name == S(root->text(0))) {
      node = root;
    } else {
      node = ChildByText(current, name);
      if (!node) {
        QtUIServices().ShowMessage("Node: \"" + name + "\" not exists.");
        break;
      }
      ExpandNode(node);
    }
    current = node;
    bool stop = false;
    if (caret != std::string::npos) {
      for (const std::string& index : SplitString(std::string_view(segment).substr(caret + 1), "^")) {
        // Text that is no number becomes -1 and is refused like an index past the end.
        const int32_t i = StrToIntDef(Trim(index), -1);
        if (i < 0 || current->childCount() < i + 1) {
          QtUIServices().ShowMessage("Node \"" + name + "\" child count is " + std::to_string(current->childCount()) +
                                     ", index is " + Trim(index));
          stop = true;
          break;
        }
        current = current->child(i);
        ExpandNode(current);
      }
    }
    if (stop) break;
  }
  // After a failed step the last node reached is chosen, so a path that is partly out of date
  // still lands as deep as it matches.
  SelectQuietly(current);
}

std::string TJsonSourceView::MissingFileText(const std::string& name) const {
  return "Json File: \"" + name + "\" not exists.";
}

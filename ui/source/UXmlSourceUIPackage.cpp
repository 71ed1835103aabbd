/*
 * Reads an XML file's element names for the tree and its rows for the preview grid. All reads
 * share one reader, so each closes it and sets the file again before use, whatever the last one
 * left behind. ReadAhead keeps the parsed document in the cache until DropReadAhead releases it by
 * file name. Tree paths are "<name>" segments joined by "|", with the root first.
 */
#include "ui/source/UXmlSourceUIPackage.h"

#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "platform/UDebugOutput.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/source/UExcelSourceUIPackage.h"

namespace {
std::string S(const QString& s) { return s.toStdString(); }

struct TDebugPair {
  TDebugPair() { OutputDebugString("TXmlSourceView.ShowData Start"); }
  ~TDebugPair() { OutputDebugString("TXmlSourceView.ShowData End"); }
};
}  // namespace

// Has to happen here, as the base destructor can no longer reach this class's override.
TXmlSourceView::~TXmlSourceView() { DropReadAhead(); }

void TXmlSourceView::ReadAhead(const std::string& file, TReadWatch& watch) {
  // Stored before parsing, so that DropReadAhead has a name to release even if GetDocument throws.
  FAheadFile = file;
  FAhead = TXmlDocCache::GetDocument(file, &watch);
}

void TXmlSourceView::DropReadAhead() {
  if (!FAheadFile.empty()) TXmlDocCache::Release(FAheadFile);
  FAheadFile.clear();
  FAhead.reset();
}

std::string TXmlSourceView::ReadRootText() {
  FReader.Close();
  FReader.SetFileName(FLoadedFile);
  FReader.DetectRootName();
  return "<" + FReader.RootName() + ">";
}

TStringList TXmlSourceView::ReadChildTexts(const std::string& path) {
  FReader.Close();
  FReader.SetFileName(FLoadedFile);
  FReader.SetDataItem(path);
  FReader.FetchChildNodeNames();
  // The names are copied out before the reader closes, in the same "<name>" form the tree nodes
  // and paths use.
  TStringList texts;
  for (const std::string& name : FReader.ChildNodeNames()) texts.push_back("<" + name + ">");
  FReader.Close();
  return texts;
}

std::string TXmlSourceView::ChildPath(const std::string& parentPath, QTreeWidgetItem* child) const {
  // A child "<row>" under "<data>" gives "<data>|<row>".
  return parentPath + "|" + S(child->text(0));
}

void TXmlSourceView::ReadPreview() {
  TDebugPair debug;
  TBusyCursor busy;
  FReader.Close();
  FReader.SetFileName(FLoadedFile);
  FReader.SetDataItem(FDataItem);
  FReader.SetSublevel(Sublevel());
  FReader.Open();
  Package.Rows->setText(QString::number(FReader.RowCount()) + " Rows");
  FillPreviewGrid(Package.Grid, FReader, TreePreviewRowCount);
  SetShownColumns(FReader.ColumnCount());
  // Stands before Close because it still asks the reader for the elements left out and the
  // effective sub-level.
  ShowLeftOut();
  FReader.Close();
}

void TXmlSourceView::ShowLeftOut() {
  QLabel* note = Package.LeftOut;
  if (!note) return;
  const TStringList& names = FReader.LeftOutElements();
  if (names.empty()) {
    note->clear();
    note->hide();
    return;
  }
  const bool one = names.size() == 1;
  std::string text = "To Sublevel " + std::to_string(FReader.EffectiveSublevel()) + " leaves out the element" +
                     (one ? " " : "s ") + QuotedNameList(names) + (one ? ", which holds" : ", which hold") +
                     " child elements or attributes";
  // The highest level the list offers reads as deep as the page goes.
  QComboBox* levels = Package.SubLevel;
  // An empty list or a last item that is no number gives 0, and the note then ends without advice.
  // With 5 as the last item, level 2 gets the advice and level 5 does not.
  const int highest = levels->count() ? levels->itemText(levels->count() - 1).toInt() : 0;
  if (FReader.EffectiveSublevel() < highest)
    text += std::string(": raise To Sublevel to read ") + (one ? "it." : "them.");
  else
    text += ".";
  note->setText(QString::fromStdString(text));
  note->show();
}

void TXmlSourceView::RootExpanded(QTreeWidgetItem* root) {
  if (ShownColumns() == 0 && root->childCount() == 1) SelectNode(root->child(0));
}

void TXmlSourceView::WalkPath(const std::string& path) {
  QTreeWidgetItem* current = Root();
  const TStringList segments = SplitString(path, "|");
  // Starts at 1 to skip the root: "<data>|item|<row>" looks for "<item>", then "<row>" below it. A
  // missing segment stops the walk, and the deepest node found is selected.
  for (size_t i = 1; i < segments.size() && current; ++i) {
    const std::string segment = Trim(segments[i]);
    const std::string text = segment.find('<') == std::string::npos ? "<" + segment + ">" : segment;
    QTreeWidgetItem* child = ChildByText(current, text);
    if (!child) {
      QtUIServices().ShowMessage("Node: \"" + segment + "\" not exists.");
      break;
    }
    // Children are read when a node opens, so it must be expanded before the next segment is
    // looked up.
    ExpandNode(child);
    current = child;
  }
  SelectQuietly(current);
}

std::string TXmlSourceView::MissingFileText(const std::string& name) const {
  return "Xml File: \"" + name + "\" not exists.";
}

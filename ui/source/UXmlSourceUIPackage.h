#pragma once
// The XML source page: the package of its controls and its view, which shows
// the file's elements as a tree of "<name>" nodes read when a node opens.
#include "sources/UXmlDocCache.h"
#include "sources/UXmlReader.h"
#include "ui/source/UTreeSourcePage.h"

class TXmlSourceUIPackage : public TTreeSourceUIPackage {
 public:
  void Bind(QWidget* page) override {
    BindTree(page, false);
    LeftOut = FindControl<QLabel>(page, "lblLeftOut");
  }
};

class TXmlSourceView : public TTreeSourceView {
 public:
  explicit TXmlSourceView(TXmlSourceUIPackage& package) : TTreeSourceView(package) {}
  // The cache lets go of the page's file, whose parse goes with the page
  // unless another reader holds it.
  ~TXmlSourceView() override;
  TXmlReader& Reader() { return FReader; }

 protected:
  // Parses the file into the process's document cache and holds it.
  void ReadAhead(const std::string& file, TReadWatch& watch) override;
  // The cache lets go of the file read before.
  void DropReadAhead() override;
  void ReleaseReaders() override { FReader.ReleaseDocument(); }
  std::string ReadRootText() override;
  TStringList ReadChildTexts(const std::string& path) override;
  std::string ChildPath(const std::string& parentPath, QTreeWidgetItem* child) const override;
  // Between the debugger lines "TXmlSourceView.ShowData Start" and
  // "TXmlSourceView.ShowData End" (also when the reader fails).
  void ReadPreview() override;
  // The note under the preview: which elements the sub-level leaves out
  // (they hold child elements or attributes) and that a higher one reads
  // them; hidden when it leaves out none.
  void ShowLeftOut();
  // A root that gave no columns and has one kind of child: that child.
  void RootExpanded(QTreeWidgetItem* root) override;
  // The root segment is skipped; "name" stands for "<name>".
  void WalkPath(const std::string& path) override;
  std::string MissingFileText(const std::string& name) const override;
  bool MissingFileFocus() const override { return true; }
  bool FiresChangeOnFileChosen() const override { return true; }

 private:
  TXmlReader FReader;
  std::shared_ptr<const TSimpleXml> FAhead;
  std::string FAheadFile;
};

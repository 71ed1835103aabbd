#pragma once
// The JSON source page: the package of its controls and its view, which shows
// the file's structure as a tree read when a node opens: the root "[]" for
// an array or a file of objects, else "{}"; below a node the keys of an
// object, or one "{}" for the objects of an array or of the file.
#include "sources/UJsonReader.h"
#include "ui/source/UTreeSourcePage.h"

class TJsonSourceUIPackage : public TTreeSourceUIPackage {
 public:
  void Bind(QWidget* page) override { BindTree(page, true); }
};

class TJsonSourceView : public TTreeSourceView {
 public:
  // The preview shows the head of an object's or array's text only.
  explicit TJsonSourceView(TJsonSourceUIPackage& package) : TTreeSourceView(package) {
    FReader.SetValueTextLimit(kShownTextBytes);
  }
  TJsonReader& Reader() { return FReader; }

 protected:
  // Probes the file's layout and parses a one-document file once, for the
  // page's reader.
  void ReadAhead(const std::string& file, TReadWatch& watch) override;
  void DropReadAhead() override;
  std::string ReadRootText() override;
  TStringList ReadChildTexts(const std::string& path) override;
  // parent + "|" + name for a named node; parent + "^" + position for "{}".
  std::string ChildPath(const std::string& parentPath, QTreeWidgetItem* child) const override;
  void ReadPreview() override;
  // "[]" whose first child is "{}": that child opens too (the root stays
  // chosen); "{}" with one child: that child is chosen.
  void RootExpanded(QTreeWidgetItem* root) override;
  // "{}" and "[]" segments stand for the root; name^i is the node named name
  // and its child at i; a named segment without "^" is the node itself; a
  // first segment with the root's own text is the root.
  void WalkPath(const std::string& path) override;
  std::string MissingFileText(const std::string& name) const override;
  bool MissingFileFocus() const override { return false; }
  bool FiresChangeOnFileChosen() const override { return false; }

 private:
  TJsonReader FReader;
};

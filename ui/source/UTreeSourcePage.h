#pragma once
// What the XML and JSON source pages share: the package of their controls,
// and the view that shows a file's structure as a tree whose children are
// read only when a node opens, keeps the data item path (the path of the
// chosen node), the sub-level, the file's text and a preview of the first
// rows. The format's own reading is left to the subclasses.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/UDataReader.h"
#include "core/UReadWatch.h"
#include "core/UStringList.h"
#include "core/USysUtils.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageRead.h"
#include "ui/framework/UStepControllers.h"
#include "ui/source/USourcePageShape.h"

// The preview shows this many first rows.
inline constexpr int TreePreviewRowCount = 10;

class TTreeSourceUIPackage : public TSourceUIPackage {
 public:
  QLabel* DataFileLabel = nullptr;         // "lblDataFile"
  TFilenameComboEdit* DataFile = nullptr;  // "edtDataFile"
  QComboBox* ShowAs = nullptr;             // "cbbShowAs"
  QPlainTextEdit* FileContent = nullptr;   // "edtFileContent"
  QTreeWidget* Nodes = nullptr;            // "tvNodes"
  QComboBox* SubLevel = nullptr;           // "cbbSublevel" (the form's "cbbSubLevel")
  QLabel* ValueNode = nullptr;             // "lblValueNode" (JSON page)
  QLabel* LeftOut = nullptr;               // "lblLeftOut" (XML page)
  QLabel* Rows = nullptr;                  // "lblRows"
  QTableWidget* Grid = nullptr;            // "grdSheet"

 protected:
  // Every control strictly; in the many-file modes the file box is disabled.
  void BindTree(QWidget* page, bool valueNode);
};

class TTreeSourceView : public TDataConvertView {
 public:
  explicit TTreeSourceView(TTreeSourceUIPackage& package);
  // Gives the memory of the last file's parse back to the system.
  ~TTreeSourceView() override;
  TTreeSourceUIPackage& Package;

  std::string FileName() const;
  // The number chosen in "cbbSubLevel" (1 when it holds none).
  int32_t Sublevel() const;
  const std::string& DataItemPath() const { return FDataItem; }
  // Puts the file into the box and loads it.
  void SetFileName(const std::string& name);
  // Keeps the path, expands the tree along it and shows its data.
  void SetDataItem(const std::string& path);
  // Selects the number in "cbbSubLevel" (appended when the list lacks it)
  // and shows the data.
  void SetSublevel(int32_t level);
  // Selects the number without showing anything.
  void SelectSublevel(int32_t level);
  // With the box enabled: a name is given ("Please select data file.") and
  // the file exists (the format's missing-file message).
  bool Validate() override;

  // The node's path: the texts from the root down, by the format's rule.
  std::string NodePath(QTreeWidgetItem* node) const;
  // How often children were read so far: once per node, when it first opens.
  int ChildReads() const { return FChildReads; }
  // The file failed to read (the error box was shown); the tree and the
  // preview are empty until another file is loaded.
  bool FileFailed() const { return FFileFailed; }
  // The file view: the file's first and last lines, each cut for showing,
  // from a sample of fixed size.
  void ShowFileText(const std::string& file);
  // A file is being read ahead (the window's events go on meanwhile).
  bool Reading() const { return FRead.Reading(); }
  // The last load was stopped (Back or Cancel while the file was read).
  bool ReadStopped() const { return FReadStopped; }
  // The file the page shows (empty when none could be read).
  const std::string& LoadedFile() const { return FLoadedFile; }
  // Empties the page and lets go of what it read of its file.
  void ReleaseFile();

  // The text the rows label shows while a file is read ahead.
  static QString ReadingText(int percent);

 protected:
  // Reads the file once, ahead of the tree and the preview, on a thread of
  // its own: it must not touch the page's controls. Reports its progress to
  // `watch` and raises EReadStopped once it is stopped. What it keeps is for
  // the readers that follow on the window thread.
  virtual void ReadAhead(const std::string& file, TReadWatch& watch) = 0;
  // Lets go of what ReadAhead kept.
  virtual void DropReadAhead() = 0;
  // Lets go of the parse the page's readers still hold; nothing here.
  virtual void ReleaseReaders() {}
  // The root node's text; may raise. Runs after ReadAhead, on its thread.
  virtual std::string ReadRootText() = 0;
  // The child node texts of the node at `path`; may raise.
  virtual TStringList ReadChildTexts(const std::string& path) = 0;
  // The path of a child node below its parent's path.
  virtual std::string ChildPath(const std::string& parentPath, QTreeWidgetItem* child) const = 0;
  // Opens the reader on the file with the data item path and the sub-level,
  // fills the row count and the grid; may raise.
  virtual void ReadPreview() = 0;
  // After the root was added, selected and expanded.
  virtual void RootExpanded(QTreeWidgetItem* root) = 0;
  // The walk of SetDataItem; messages end it.
  virtual void WalkPath(const std::string& path) = 0;
  // Text of the missing-file message.
  virtual std::string MissingFileText(const std::string& name) const = 0;
  // Whether the missing-file message moves the focus to the file box.
  virtual bool MissingFileFocus() const = 0;
  // Whether a chosen file makes the view fire its change itself (besides the
  // root's selection).
  virtual bool FiresChangeOnFileChosen() const = 0;

  // Loads the file: its text, the root, the first expansion.
  void LoadFile();
  // Reads the node's children once (nothing when it has them already).
  void LoadChildren(QTreeWidgetItem* node);
  // Loads the children and expands the node without selecting it.
  void ExpandNode(QTreeWidgetItem* node);
  // Makes the node current without the tree's change event.
  void SelectQuietly(QTreeWidgetItem* node);
  // Selects the node as the user would: with the events on its data is shown
  // and the view fires its change.
  void SelectNode(QTreeWidgetItem* node);
  // Shows the data of the data item path; false when the reader failed (the
  // error box was shown, the preview is empty).
  bool ShowData();
  // The child of `node` with exactly `text`, or nullptr.
  static QTreeWidgetItem* ChildByText(QTreeWidgetItem* node, const std::string& text);
  QTreeWidgetItem* Root() const;
  void FocusFileBox();
  void ClearPreview();
  // The columns the last shown data had (-1: nothing shown since the load).
  int ShownColumns() const { return FShownColumns; }
  void SetShownColumns(int n) { FShownColumns = n; }

  std::string FDataItem;
  std::string FLoadedFile;

 private:
  void FileChosen();
  void ShowAsChanged();
  void NodeChanged();
  void NodeExpanded(QTreeWidgetItem* node);
  void SublevelChanged();
  // Work on the file: the error box names the file; the tree and the preview
  // are emptied.
  bool Guard(const std::function<void()>& work);
  // ReadAhead and ReadRootText on a thread of their own while this thread
  // keeps the window's events going, with the page's inputs off; progress in
  // the rows label. False when Back or Cancel stopped it; raises what the
  // read raised.
  bool ReadOffThread(const std::string& file, std::string& rootText);

  int FChildReads = 0;
  int FShownColumns = -1;
  int FQuietTree = 0;
  bool FFileFailed = false;
  int FLoadingFile = 0;
  bool FChangePending = false;
  TPageRead FRead;
  bool FReadStopped = false;
  // A file given while another is read: that read stops, and this one is
  // read once it has ended, so one tree is filled from one read.
  bool FLoadAgain = false;
};

// The controller of a tree page over its options (XML or JSON source
// options: SetSourceFile, SetDataItem, DataItem, Sublevel).
template <class TOptions, class TPackage, class TView>
class TTreeSourceController : public TSourcePageController<TOptions, TPackage, TView> {
  using Base = TSourcePageController<TOptions, TPackage, TView>;

 public:
  void SetSourceFile(const std::string& fileName) override {
    if (this->PageView()) this->PageView()->SetFileName(fileName);
  }
  bool ReadsFileOffThread() const override { return true; }
  TSourceController::TFileLoad LastFileLoad() const override {
    TView* view = this->PageView();
    if (!view) return TSourceController::TFileLoad::Failed;
    if (view->ReadStopped()) return TSourceController::TFileLoad::Stopped;
    if (view->LoadedFile().empty() || view->FileFailed()) return TSourceController::TFileLoad::Failed;
    return TSourceController::TFileLoad::Read;
  }
  void ReleaseFile() override {
    if (TView* view = this->PageView()) view->ReleaseFile();
    if (TOptions* options = this->PageOptions()) options->ReleaseReadAhead();
  }
  void SaveViewToOptions() override {
    TOptions* options = this->PageOptions();
    TView* view = this->PageView();
    if (!options || !view) return;
    options->SetSourceFile(Trim(view->FileName()));
    options->SetDataItem(view->DataItemPath());
    options->Sublevel = view->Sublevel();
  }

 protected:
  // The saved file, its sub-level and then its data item, which expands the
  // tree and shows the data once.
  void LoadValues() override {
    TOptions* options = this->PageOptions();
    TView* view = this->PageView();
    if (!options || !view) return;
    const std::string file = options->SourceFile;
    const std::string item = options->DataItem;
    const int32_t level = options->Sublevel;
    view->SetFileName(file);
    view->SelectSublevel(level);
    view->SetDataItem(item);
  }
};

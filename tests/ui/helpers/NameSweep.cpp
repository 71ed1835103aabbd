/*
 * Keeps a table of page classes with the control names each must hold, and compares a live window
 * with it. NewPage makes a page from its class name through the session object factory,
 * NameSweepEntry finds the table row for that name, and MissingNames looks up each of the row's
 * controls and buttons in the window. An empty result means that all of them were found.
 */
#include "NameSweep.h"

#include "core/UException.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UUIPackage.h"

namespace {

// Part of every entry, put in by With, so a name added here is demanded of all the pages in the
// table.
const std::vector<std::string> Frame = {"wimg1", "pnlRight", "pnlBottom", "pnlWork"};
// The bottom buttons of the pages before the run; an entry that differs spells out its own list.
const std::vector<std::string> Standard = {"btnBack", "btnNext", "btnCancel"};
// The bottom buttons of the two output pages, which list btnNext and btnCancel as absent.
const std::vector<std::string> Run = {"btnBack", "btnStop", "btnClose", "btnSaveConfig", "btnView"};

// Works on its own copy and puts the frame's names first: With({"lblRows"}) gives wimg1, pnlRight,
// pnlBottom, pnlWork, lblRows.
std::vector<std::string> With(std::vector<std::string> names) {
  names.insert(names.begin(), Frame.begin(), Frame.end());
  return names;
}

// Shared by both summary pages; the preview one adds its grid through Plus.
const std::vector<std::string> SummaryNames = {"memSummary", "cbbConvertRows", "edtConvertRows", "lblSkipRows",
                                               "edtSkipRows", "edtErrorsToAllow", "edtLogFile"};
// Shared by both output pages; the batch one adds its second set of progress controls through
// Plus.
const std::vector<std::string> OutputNames = {"lblNotify", "pbConvert", "lblPercent", "lblMessage", "memOutput"};

// Takes the first list by value, so the shared constant stays as it is while the page's own names
// are added at the end.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// The table is built on the first call and then lives to the end of the program, so references to
// its entries stay valid. It copies the lists above, so it must not be called from another file's
// static initialiser, which may run before they are filled.
const std::vector<TNameSweepEntry>& NameSweep() {
  static const std::vector<TNameSweepEntry> entries = {
      {"TOpenTxtDlg",
       With({"edtDataFile", "lblFileSize", "cbbEncoding", "cbbDelimiter", "btnDelimiterCustom", "cbbQuote",
             "btnQuoteCustom", "chkHeader", "chkMultiLine", "edtFieldCount", "edtStartRow", "edtFileData"}),
       Standard, {}},
      {"TOpenExcelDlg", With({"edtDataFile", "cbbSheet", "chkHeader", "grdSheet", "lblRows", "lblSheetNote"}), Standard,
       {}},
      {"TOpenXmlDlg",
       With({"lblDataFile", "edtDataFile", "grdSheet", "lblRows", "lblSubLevel", "cbbSubLevel", "tvNodes",
             "edtFileContent", "lblShowAs", "cbbShowAs"}),
       Standard, {}},
      {"TOpenJsonDlg",
       With({"lblDataFile", "edtDataFile", "lblValueNodeCaption", "lblValueNode", "lblRowsCaption", "lblRows",
             "grdSheet", "lblShowAs", "cbbShowAs", "tvNodes", "edtFileContent", "lblSubLevel", "cbbSubLevel"}),
       Standard, {}},
      {"TOpenFolderDlg",
       With({"edtDataFolder", "cbbFilter", "chkRecursive", "btnPreview", "lblFileCount", "lblFirstFile",
             "chkMoveFiles", "lblMoveToFolder", "edtMoveToFolder", "hintPreview"}),
       {"btnNext", "btnCancel"}, {"btnBack"}},
      {"TOpenUrlDlg",
       With({"edtUrl", "edtSaveToFileName", "btnSaveFile", "pgSaveFile", "lblNotify", "lblPercent", "lblMessage",
             "btnStopSave"}),
       Standard, {}},
      {"TSetMongoCollectionDlg",
       With({"cbbDestCollection", "cbbLoadType", "grdFields", "grdFields.clmInclude", "grdFields.clmFileData",
             "grdFields.clmFieldName", "grdFields.clmDataFormat", "grdFields.clmNullIf", "btnSelectAll",
             "btnSelectNone"}),
       Standard, {}},
      {"TDestMongoCollectionListDlg",
       With({"grdCollectionList", "grdCollectionList.clmCollection", "rgConvertType"}), Standard, {}},
      {"TItemMapDlg",
       With({"grdTables", "grdTables.clmInclude", "grdTables.clmSourceTable", "grdTables.clmDestTable",
             "grdTables.clmFields", "grdTables.clmResult", "grdTables.clmRows", "btnSelectAll", "btnSelectNone"}),
       Standard, {}},
      {"TSimpleSummaryDlg", With(SummaryNames), Standard, {}},
      {"TPreviewSummaryDlg", With(Plus(SummaryNames, {"grdPreview"})), Standard, {}},
      {"TOutputDlg", With(OutputNames), Run, {"btnNext", "btnCancel"}},
      {"TOutputAllDlg",
       With(Plus(OutputNames, {"pbBatch", "lblBatchPercent", "lblBatchMessage", "lblBatchNotify"})), Run,
       {"btnNext", "btnCancel"}},
  };
  return entries;
}

const TNameSweepEntry& NameSweepEntry(const std::string& className) {
  for (const TNameSweepEntry& e : NameSweep())
    if (e.ClassName == className) return e;
  // An unknown class throws instead of giving an empty entry, since a check against an empty entry
  // would find nothing missing and pass.
  throw Exception("No name-sweep entry for " + className);
}

std::unique_ptr<TWizardDlg> NewPage(const std::string& className) {
  // One factory serves all calls and outlives the function, so pages may go on using it.
  static TBrindlecastSessionObjectFactory factory;
  // The pages the registry sets up get what the registry gives them.
  TSessionObjectArgs args;
  // Classes not named here are created with the default arguments.
  if (className == "TOpenTxtDlg") args.Type = "Csv";
  if (className == "TOpenFolderDlg") args.SetType = "*.csv;*.*";
  std::unique_ptr<TObject> object = factory.CreateByClassName(className, args);
  // The cast also gives null for a null object, so both cases throw below. Until then `object`
  // keeps ownership, and an object of the wrong type is freed by the throw.
  auto* page = dynamic_cast<TWizardDlg*>(object.get());
  if (!page) throw Exception(className + " is not a page");
  // Ownership moves to a pointer of the page's type; without the release both pointers would
  // delete the same object.
  object.release();
  return std::unique_ptr<TWizardDlg>(page);
}

std::vector<std::string> MissingNames(QWidget* window, const TNameSweepEntry& entry) {
  std::vector<std::string> missing;
  for (const std::string& name : entry.Controls) {
    // "grdFields.clmInclude" splits at the first dot into the grid "grdFields" and the column
    // "clmInclude"; a name without a dot is looked up as a control.
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
      if (!FindComponentOrNil(window, name)) missing.push_back(name);
      continue;
    }
    auto* grid = qobject_cast<TGrid*>(FindComponentOrNil(window, name.substr(0, dot)));
    // A missing grid, a control that is not a TGrid and an undeclared column are all reported
    // under the full dotted name.
    if (!grid || grid->ColumnIndex(name.substr(dot + 1)) < 0) missing.push_back(name);
  }
  for (const std::string& name : entry.Buttons)
    if (!FindComponentOrNil(window, name)) missing.push_back(name);
  return missing;
}

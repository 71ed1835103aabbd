/*
 * Asks for a session, a log and a batch file and writes a script that runs the session. The base
 * dialog holds the three edits and proposes names from the session; the derived one adds the logon
 * panels and the buttons. Callers set the session and the logon options first, then call Execute.
 * OK and the schedule button both go through Apply, which moves the edits into the options,
 * validates them and writes the script. FResult carries the outcome back to Execute.
 */
#include "ui/shell/ULogonBatchFileCreateDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"
#include "ui/framework/UControlEvents.h"
#include "platform/UTextEditor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/UTaskListForm.h"

std::string TSaveFilenameComboEdit::Browse() {
  return QtUIServices().SaveFileDialog(Filter, DefaultExt, FileName());
}

TBatchFileCreateDlg::TBatchFileCreateDlg(QWidget* parent) : QDialog(parent) {
  edtSessionFile = new TFilenameComboEdit(this);
  edtSessionFile->setObjectName("edtSessionFile");
  edtSessionFile->Filter =
      "Session files (*.mlf *.mlm *.mla)|*.mlf;*.mlm;*.mla|All files (*)|*";
  edtLogFile = new TSaveFilenameComboEdit(this);
  edtLogFile->setObjectName("edtLogFile");
  edtLogFile->Filter = "Log files (*.log)|*.log|All files (*)|*";
  edtLogFile->DefaultExt = "log";
  edtBatchFile = new TSaveFilenameComboEdit(this);
  edtBatchFile->setObjectName("edtBatchFile");
  edtBatchFile->Filter = "Shell scripts (*.sh)|*.sh";
  edtBatchFile->DefaultExt = "sh";
  // A session chosen (typed, browsed or picked from the recent ones)
  // proposes the other two names, unless the user has put in names of his own.
  SetControlEvent(edtSessionFile, "OnEditChange", [this](QObject*) {
    // An emptied session edit proposes nothing, so the other two names stay as they are.
    if (Trim(edtSessionFile->FileName()).empty()) return;
    const std::string log = edtLogFile->FileName(), batch = edtBatchFile->FileName();
    // A name counts as untouched while it is empty or equals the last proposal. Picking a second
    // session thus replaces both proposals, but once the user has edited the log name alone,
    // neither is replaced.
    if ((log.empty() || log == FProposedLog) && (batch.empty() || batch == FProposedBatch)) UpdateFileNames();
  });
}

// Unlike a choice made in the edit, this overwrites the log and batch names whatever they hold.
void TBatchFileCreateDlg::SetSessionFile(const std::string& sessionFile) {
  edtSessionFile->SetFileName(sessionFile);
  UpdateFileNames();
}

void TBatchFileCreateDlg::UpdateFileNames() {
  const std::string session = edtSessionFile->FileName();
  // The proposals are remembered before they go into the edits, since the change handler compares
  // the edits with them to tell the user's own names.
  FProposedLog = TBatchOptions::ProposeLogFile(session);
  FProposedBatch = TBatchOptions::ProposeBatchFile(session);
  edtLogFile->SetFileName(FProposedLog);
  edtBatchFile->SetFileName(FProposedBatch);
}

namespace {
// Builds one framed panel and hands its two labels back through the reference parameters. The
// panel belongs to the parent and the labels to the panel, so callers delete none of them.
QFrame* LogonPanel(QWidget* parent, const char* name, QLabel*& type, const char* typeName, QLabel*& text,
                   const char* textName) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(panel);
  type = new QLabel(panel);
  type->setObjectName(typeName);
  QFont bold = type->font();
  bold.setBold(true);
  type->setFont(bold);
  text = new QLabel(panel);
  text->setObjectName(textName);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(type);
  layout->addWidget(text);
  layout->addStretch(1);
  panel->setMinimumHeight(64);
  return panel;
}
}  // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(QWidget* parent) : TBatchFileCreateDlg(parent) {
  setObjectName("LogonBatchFileCreateDlg");
  setWindowTitle("Create Batch File");
  auto options = std::make_unique<TLogonBatchOptions>();
  options->Kind = "session";
  // The raw pointer must be taken before the move, which empties the local one. FBatchOptions then
  // owns the object, and FLogonBatchOptions reaches the logon members of the same object.
  FLogonBatchOptions = options.get();
  FBatchOptions = std::move(options);
  // One list serves the dialog's whole life, as its child; it is not shown until a task is
  // scheduled.
  FTaskList = new TTaskListForm(this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(14, 14, 14, 12);
  grid->setVerticalSpacing(10);
  const std::pair<const char*, QWidget*> rows[] = {
      {"Session File", edtSessionFile}, {"Log File", edtLogFile}, {"Batch File", edtBatchFile}};
  int row = 0;
  for (const auto& [caption, edit] : rows) {
    auto* label = new QLabel(caption, this);
    // The object name is the caption without its spaces: "Session File" gives "lblSessionFile".
    label->setObjectName(QString("lbl") + QString(caption).remove(' '));
    grid->addWidget(label, row, 0);
    edit->setMinimumWidth(440);
    grid->addWidget(edit, row++, 1);
  }
  pnlSourceDB = LogonPanel(this, "pnlSourceDB", lblSourceDBType, "lblSourceDBType", lblSourceDBOptionString,
                           "lblSourceDBOptionString");
  pnlDestDB = LogonPanel(this, "pnlDestDB", lblDestDBType, "lblDestDBType", lblDestDBOptionString,
                         "lblDestDBOptionString");
  grid->addWidget(pnlSourceDB, row++, 0, 1, 2);
  grid->addWidget(pnlDestDB, row++, 0, 1, 2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  // The doubled ampersand shows as a single one; alone it would mark a shortcut key.
  btnScheduleTask = new QPushButton("Create && Schedule Task", this);
  btnScheduleTask->setObjectName("btnScheduleTask");
  for (QPushButton* b : {btnOK, btnCancel, btnScheduleTask}) {
    // The text's width plus 24, but at least 88: a text of 50 pixels gives 88, one of 150 gives
    // 174.
    b->setMinimumWidth(std::max(88, b->fontMetrics().horizontalAdvance(b->text()) + 24));
    buttons->addWidget(b);
  }
  grid->addLayout(buttons, row, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnScheduleTask, &QPushButton::clicked, this, [this] { btnScheduleTaskClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  resize(std::max(640, sizeHint().width()), sizeHint().height());
}

TLogonBatchFileCreateDlg::~TLogonBatchFileCreateDlg() = default;

// Execute reads the logon texts once, before the dialog shows, so both logon options have to be
// set by then.
void TLogonBatchFileCreateDlg::SetSourceLogonOption(TLogonOption* option) {
  FLogonBatchOptions->SourceLogonOption = option;
}

void TLogonBatchFileCreateDlg::SetTargetLogonOption(TLogonOption* option) {
  FLogonBatchOptions->TargetLogonOption = option;
}

bool TLogonBatchFileCreateDlg::Execute() {
  const std::string source = FLogonBatchOptions->GetSourceDBTypeName();
  const std::string target = FLogonBatchOptions->GetTargetDBTypeName();
  // An empty type name leaves the label as it was, so no bare " (Source DB)" appears.
  if (!source.empty()) lblSourceDBType->setText(QString::fromStdString(source + " (Source DB)"));
  if (!target.empty()) lblDestDBType->setText(QString::fromStdString(target + " (Target DB)"));
  lblSourceDBOptionString->setText(QString::fromStdString(FLogonBatchOptions->GetSourceLogonText()));
  lblDestDBOptionString->setText(QString::fromStdString(FLogonBatchOptions->GetTargetLogonText()));
  // Room for the wrapped logon texts at the dialog's width.
  const int width = std::max(this->width(), 640);
  if (layout()) {
    // Makes the layout take in the texts just set; the height asked for next would otherwise rest
    // on the old ones. Wrapped labels need more height the narrower they are, so it is computed
    // for the final width, which is at least 640.
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    resize(width, std::max(height, sizeHint().height()));
  }
  // Reset at each run, so an earlier success does not carry over to a run that is cancelled.
  FResult = false;
  QtUIServices().RunModal(*this);
  return FResult;
}

// The shared first step of both buttons. The edits are trimmed into the options, and a failed
// validation shows its text and answers false, upon which the callers return with the dialog still
// open. The script is written only after validation, inside GuardUserInput, whose answer is passed
// on.
bool TLogonBatchFileCreateDlg::Apply() {
  FBatchOptions->SessionFile = Trim(edtSessionFile->FileName());
  FBatchOptions->LogFile = Trim(edtLogFile->FileName());
  FBatchOptions->BatchFile = Trim(edtBatchFile->FileName());
  if (!FBatchOptions->Validate()) {
    UIServices().ShowMessage(FBatchOptions->ErrorText);
    return false;
  }
  return GuardUserInput("the batch file \"" + FBatchOptions->BatchFile + "\"",
                        [this] { FBatchOptions->CreateBatchFile(); });
}

void TLogonBatchFileCreateDlg::btnOKClick() {
  if (!Apply()) return;
  const std::string script = FBatchOptions->BatchFile;
  UIServices().ShowMessage("File " + script + " Created.");
  // Set before the editor is tried: the script exists by now, so an editor that fails to open
  // shows an error but does not change the result.
  FResult = true;
  // For reading only: the script is never run from here.
  if (const std::string failure = OpenInTextEditor(script); !failure.empty())
    QtUIServices().ShowError(NoEditorText(script) + " (" + failure + ").");
  accept();
}

void TLogonBatchFileCreateDlg::btnScheduleTaskClick() {
  if (!Apply()) return;
  // The script is already written here, whatever becomes of the task list.
  FResult = true;
  // Without a readable table only the error box shows; the script is
  // written and the dialog stays for OK or Cancel.
  if (!FTaskList->RefreshList()) return;
  // The list is refreshed first, then given the new task for the script, and only then shown. This
  // dialog stays open beneath it and closes after it.
  FTaskList->NewTask(FBatchOptions->BatchFile);
  QtUIServices().RunModal(*FTaskList);
  accept();
}

// Also takes back a true left by a scheduling try whose list could not be read.
void TLogonBatchFileCreateDlg::btnCancelClick() {
  FResult = false;
  reject();
}

// Ties the dialog to the class name its creator uses, so it can be made by name without the caller
// including this dialog. Each call of the factory gives a new, parentless dialog owned by the
// returned pointer.
void RegisterBatchFileCreateDlg() {
  TRttiUtil::RegisterClass(TLogonBatchFileCreator::DialogClassName,
                           [] { return std::unique_ptr<TObject>(new TLogonBatchFileCreateDlg()); });
}

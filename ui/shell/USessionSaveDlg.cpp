/*
 * Asks for the name of a session file and completes it before the caller saves. The caller sets
 * the name, filter, extension and description, then runs Execute; the OK and batch buttons both
 * pass through CheckSessionFile, which writes the completed name back into the edit and keeps the
 * dialog open when the name will not do. Nothing is saved here: the caller learns the outcome from
 * Execute, FileName and MakeBatch. The height follows the wrapped description whenever its text or
 * the dialog's width changes.
 */
#include "ui/shell/USessionSaveDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <algorithm>
#include <filesystem>

#include "core/UFileUtil.h"
#include "core/ULogonBatchFileCreator.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"
#include "sources/UBlockTextReader.h"
#include "ui/framework/UQtUIServices.h"

TSessionSaveDlg::TSessionSaveDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SessionSaveDlg");
  setWindowTitle("Save Session");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(14, 14, 14, 12);
  grid->setVerticalSpacing(10);
  auto* label = new QLabel("Session File", this);
  label->setObjectName("lblSessionFile");
  grid->addWidget(label, 0, 0);
  edtSessionFile = new TFilenameComboEdit(this);
  edtSessionFile->setObjectName("edtSessionFile");
  edtSessionFile->setMinimumWidth(380);
  grid->addWidget(edtSessionFile, 0, 1);
  lblSessionDesc = new QLabel(this);
  lblSessionDesc->setObjectName("lblSessionDesc");
  lblSessionDesc->setWordWrap(true);
  grid->addWidget(lblSessionDesc, 1, 0, 1, 2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnSave = new QPushButton("OK", this);
  btnSave->setObjectName("btnSave");
  btnSave->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnBatch = new QPushButton("Save && Make Batch File", this);
  btnBatch->setObjectName("btnBatch");
  // Saves, then the batch-file dialog opens for the file (when there is one).
  btnBatch->setEnabled(TRttiUtil::IsRegistered(TLogonBatchFileCreator::DialogClassName));
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnBatch);
  grid->addLayout(buttons, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnBatch, &QPushButton::clicked, this, [this] { btnBatchClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // Each button is as wide as its caption plus 24, but at least 88: a caption of 50 gives 88, one
  // of 100 gives 124.
  for (QPushButton* b : {btnSave, btnCancel, btnBatch})
    b->setMinimumWidth(std::max(88, b->fontMetrics().horizontalAdvance(b->text()) + 24));
  resize(std::max(640, minimumSizeHint().width()), sizeHint().height());
}

void TSessionSaveDlg::SetFileName(const std::string& fileName) { edtSessionFile->SetFileName(fileName); }
std::string TSessionSaveDlg::FileName() const { return edtSessionFile->FileName(); }
void TSessionSaveDlg::SetFilter(const std::string& filter) { edtSessionFile->Filter = filter; }
// The extension is given without its dot, since CheckSessionFile puts the dot in.
void TSessionSaveDlg::SetDefaultExt(const std::string& ext) { edtSessionFile->DefaultExt = ext; }
void TSessionSaveDlg::SetDescription(const std::string& text) {
  lblSessionDesc->setText(QString::fromStdString(text));
  FitHeightToWidth(width());
}

void TSessionSaveDlg::FitHeightToWidth(int width) {
  // The description wraps: the dialog is as high as its lines need at its
  // width, never lower.
  layout()->activate();
  // The layout answers -1 when no item's height depends on its width; there is nothing to fit
  // then.
  const int needed = layout()->totalHeightForWidth(width);
  if (needed <= 0) return;
  // The minimum follows the text both ways, but the dialog itself is only ever made higher here,
  // so a height the user has dragged larger is kept.
  if (minimumHeight() != needed) setMinimumHeight(needed);
  if (height() < needed) resize(width, needed);
}

void TSessionSaveDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Only a new width can change the wrapping. The test also ends the recursion: the resize in
  // FitHeightToWidth keeps the width, so the event it causes does not fit again.
  if (event->size().width() != event->oldSize().width()) FitHeightToWidth(event->size().width());
}

// Both flags are cleared first because the dialog can be run again, and closing it by the window
// frame passes through none of the button handlers.
bool TSessionSaveDlg::Execute() {
  FSaved = false;
  FMakeBatch = false;
  QtUIServices().RunModal(*this);
  return FSaved;
}

bool TSessionSaveDlg::CheckSessionFile() {
  auto focus = [this] {
    edtSessionFile->setFocus();
    if (edtSessionFile->LineEdit()) edtSessionFile->LineEdit()->setFocus();
  };
  std::string name = FileName();
  if (Trim(name).empty()) {
    focus();
    UIServices().ShowMessage("Please choose/enter Sessoin file.");
    return false;
  }
  // A name without a folder gets blanks turned into underscores and goes under the documents
  // folder: "my job" with the default extension "abc" ends as "my_job.abc" in Brindlecast there. A
  // name with a folder keeps its blanks.
  if (ExtractFileName(name) == name) {
    name = StringReplaceAll(name, " ", "_");
    std::string folder = GetMyDocumentsPath();
    if (!folder.empty() && folder.back() != '/') folder += "/";
    folder += "Brindlecast";
    std::error_code ec;
    // The error code form does not throw on failure; whether the file can be made is left to
    // CheckFileCreatable below.
    std::filesystem::create_directories(folder, ec);
    name = folder + "/" + name;
  }
  if (ExtractFileExt(name).empty() && !edtSessionFile->DefaultExt.empty()) name += "." + edtSessionFile->DefaultExt;
  // The full name goes back into the edit before the file is tested, so FileName() gives the
  // caller the completed name and a refused one can be corrected in place.
  edtSessionFile->SetFileName(name);
  if (FileExists(name)) return true;
  const std::string failure = CheckFileCreatable(name);
  if (failure.empty()) return true;
  focus();
  UIServices().ShowMessage("Can not create Session file \"" + name + "\": " + failure +
                           ", please select another file.");
  return false;
}

void TSessionSaveDlg::btnSaveClick() {
  if (!CheckSessionFile()) return;
  FSaved = true;
  accept();
}

void TSessionSaveDlg::btnBatchClick() {
  if (!CheckSessionFile()) return;
  // Set only after the check has passed, so a refused name leaves MakeBatch() false. The caller
  // reads it after Execute to go on with the batch file.
  FMakeBatch = true;
  FSaved = true;
  accept();
}

void TSessionSaveDlg::btnCancelClick() {
  FSaved = false;
  reject();
}

void RegisterSessionSaveDlg() {
  // Each call of the factory makes a new dialog without a parent, owned by the pointer it returns.
  TRttiUtil::RegisterClass("USessionSaveDlg.TSessionSaveDlg",
                           [] { return std::unique_ptr<TObject>(new TSessionSaveDlg()); });
}

/*
 * Builds the logon dialog and moves values between its widgets and the Controls record that the
 * inherited handlers work on. A click on Connect or an opening database list first runs
 * ReadControls, then the handler; UpdateControls copies the record back to the widgets. Server
 * work passes through RunServerWork, which keeps the dialog answering while the inputs are
 * disabled. FWaiting blocks a second exchange meanwhile, FCancel tells the running work to stop,
 * and FCancelled tells the handlers here that a failure came from the user and needs no error box.
 */
#include "ui/mongo/UMongoLogonForm.h"

#include "ui/framework/UWindowThreadRelay.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStandardItemModel>

#include <QEventLoop>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <thread>

#include "core/UException.h"
#include "core/ULog.h"
#include "core/URunStop.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UTextComboBox.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

QStringList Items(const TStringList& list) {
  QStringList items;
  for (const std::string& s : list) items << Q(s);
  return items;
}
}  // namespace

void TDropDownComboBox::showPopup() {
  // Runs to its end before the popup opens, so names the callback puts into the list are already
  // there when it shows.
  if (OnDropDown) OnDropDown();
  // The dialog may have closed meanwhile (Cancel while listing).
  if (isVisible()) QComboBox::showPopup();
}

TMongoLogonForm::TMongoLogonForm() {
  setObjectName("MongoLogonForm");
  setWindowTitle("Logon");
  // The layout and the widgets below are children of the dialog, so Qt deletes them with it.
  auto* grid = new QGridLayout(this);
  auto label = [this](const char* name, const char* caption) {
    auto* l = new QLabel(caption, this);
    l->setObjectName(name);
    return l;
  };
  lbServer = label("lbServer", "Server");
  edServer = new QLineEdit("localhost", this);
  edServer->setObjectName("edServer");
  lblPort = label("lblPort", "Port");
  edtPort = new QSpinBox(this);
  edtPort->setObjectName("edtPort");
  // The spin box clamps to this range: a Controls.Port of 70000 would show as 65535 and be read
  // back as that.
  edtPort->setRange(0, 65535);
  edtPort->setValue(27017);
  edtPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
  lbDatabase = label("lbDatabase", "Database");
  cbbDatabase = new TDropDownComboBox(this);
  cbbDatabase->setObjectName("cbbDatabase");
  cbbDatabase->setEditable(true);
  KeepTypedText(cbbDatabase);
  cbbDatabase->setEditText("test");
  lbUsername = label("lbUsername", "Username");
  edUsername = new QLineEdit(this);
  edUsername->setObjectName("edUsername");
  lbPassword = label("lbPassword", "Password");
  edPassword = new QLineEdit(this);
  edPassword->setObjectName("edPassword");
  edPassword->setEchoMode(QLineEdit::Password);
  chkSavePassword = new QCheckBox("Save Password", this);
  chkSavePassword->setObjectName("chkSavePassword");
  Label1 = label("Label1", "Recent Databases");
  cbbRecentDatabases = new QComboBox(this);
  cbbRecentDatabases->setObjectName("cbbRecentDatabases");
  cbbRecentDatabases->setMinimumWidth(260);
  btnConnect = new QPushButton("Connect", this);
  btnConnect->setObjectName("btnConnect");
  // Enter in an input field presses this button. Help and Cancel have autoDefault off below, so
  // they do not take over that role when they get the focus.
  btnConnect->setDefault(true);
  btnHelp = new QPushButton("Help", this);
  btnHelp->setObjectName("btnHelp");
  btnHelp->setAutoDefault(false);
  // Closes the dialog as Escape does; while connecting it gives the wait up.
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAutoDefault(false);
  lblConnect = label("lblConnect", "Not Connected");

  // `row` steps on with the last widget of each line: server and port share one, and the wide
  // fields span columns 1 to 3.
  int row = 0;
  grid->addWidget(Label1, row, 0);
  grid->addWidget(cbbRecentDatabases, row++, 1, 1, 3);
  grid->addWidget(lbServer, row, 0);
  grid->addWidget(edServer, row, 1);
  grid->addWidget(lblPort, row, 2);
  grid->addWidget(edtPort, row++, 3);
  grid->addWidget(lbDatabase, row, 0);
  grid->addWidget(cbbDatabase, row++, 1, 1, 3);
  grid->addWidget(lbUsername, row, 0);
  grid->addWidget(edUsername, row++, 1, 1, 3);
  grid->addWidget(lbPassword, row, 0);
  grid->addWidget(edPassword, row++, 1, 1, 3);
  grid->addWidget(chkSavePassword, row++, 1, 1, 3);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(lblConnect, 1);
  buttons->addWidget(btnConnect);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  grid->addLayout(buttons, row, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  // Holds the window at the size the layout asks for, so it cannot be resized by hand and follows
  // when UpdateControls hides or widens something.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnConnect, &QPushButton::clicked, this, [this] { ConnectClicked(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  // `activated` is sent for a choice by the user, not for an index set by code.
  connect(cbbRecentDatabases, &QComboBox::activated, this, [this] {
    if (FUpdating) return;
    ReadControls();
    cbbRecentDatabasesChange();
  });
  cbbDatabase->OnDropDown = [this] { DatabaseDropDown(); };
}

void TMongoLogonForm::ReadControls() {
  Controls.Server = edServer->text().toStdString();
  Controls.Port = edtPort->value();
  Controls.Database = cbbDatabase->currentText().toStdString();
  // Kept apart from the text, because an editable box can hold a name that is no item of its list;
  // the index is -1 when no item is current.
  Controls.DatabaseIndex = cbbDatabase->currentIndex();
  Controls.Username = edUsername->text().toStdString();
  Controls.Password = edPassword->text().toStdString();
  Controls.SavePassword = chkSavePassword->isChecked();
  Controls.RecentIndex = cbbRecentDatabases->currentIndex();
}

void TMongoLogonForm::UpdateControls() {
  // Tells the recent-databases handler to ignore anything that arrives while the widgets are being
  // filled.
  FUpdating = true;
  setWindowTitle(Q(Controls.Caption.empty() ? std::string("Logon") : Controls.Caption));
  edServer->setText(Q(Controls.Server));
  edtPort->setValue(Controls.Port);
  {
    // Clearing and refilling changes the current item and the text, and those signals must not
    // reach anyone as user input.
    const QSignalBlocker quiet(cbbDatabase);
    cbbDatabase->clear();
    cbbDatabase->addItems(Items(Controls.DatabaseList));
    if (!Controls.DatabaseListNote.empty()) {
      // A line of the list that cannot be chosen.
      cbbDatabase->addItem(Q(Controls.DatabaseListNote));
      // The note was added last, so with three databases it is item 3 of a count of 4.
      if (auto* model = qobject_cast<QStandardItemModel*>(cbbDatabase->model()))
        model->item(cbbDatabase->count() - 1)->setEnabled(false);
    }
    // No name of the list is current unless it is the one typed: the list
    // opens beside the typed name and leaves it as it is.
    cbbDatabase->setCurrentIndex(Controls.DatabaseIndex);
    // Set after the index, because choosing an item can put that item's own text into the field
    // and would overwrite the typed name.
    cbbDatabase->setEditText(Q(Controls.Database));
  }
  edUsername->setText(Q(Controls.Username));
  edPassword->setText(Q(Controls.Password));
  chkSavePassword->setChecked(Controls.SavePassword);
  {
    const QSignalBlocker quiet(cbbRecentDatabases);
    cbbRecentDatabases->clear();
    cbbRecentDatabases->addItems(Items(Controls.RecentDatabases));
    cbbRecentDatabases->setCurrentIndex(Controls.RecentIndex);
  }
  btnConnect->setText(Q(Controls.ConnectCaption));
  // Measured after the caption is set, since the hint depends on it: a hint of 80 with 20 extra
  // gives at least 100.
  btnConnect->setMinimumWidth(btnConnect->sizeHint().width() + Controls.ConnectExtraWidth);
  btnConnect->setVisible(Controls.ConnectVisible);
  btnHelp->setVisible(Controls.HelpVisible);
  lblConnect->setText(Q(Controls.StatusText));
  lblConnect->setVisible(Controls.StatusVisible);
  QPalette palette = lblConnect->palette();
  // The neutral colour comes from the dialog's palette, not the label's, which may still hold red
  // or green from an earlier status.
  const QColor colour = Controls.StatusColor == TLogonStatusColor::Red     ? QColor(Qt::red)
                        : Controls.StatusColor == TLogonStatusColor::Green ? QColor(0, 128, 0)
                                                                           : this->palette().color(QPalette::WindowText);
  palette.setColor(QPalette::WindowText, colour);
  lblConnect->setPalette(palette);
  // Draws at once instead of waiting for the event loop, so the new status is seen even if the
  // handler goes straight on to longer work.
  lblConnect->repaint();
  FUpdating = false;
}

void TMongoLogonForm::ShowModal() {
  // Kept without an owner (the logon reuses it for every dialog); shown
  // over the window that opened it.
  adjustSize();
  // Needs the final size from adjustSize. With the owner's centre at (500, 400) and a dialog of
  // 300 by 200, whose own centre is (149, 99), the top left corner goes to (351, 301).
  if (QWidget* owner = QApplication::activeWindow(); owner && owner != this)
    move(owner->geometry().center() - rect().center());
  QtUIServices().RunModal(*this);
}

void TMongoLogonForm::FocusServer() { edServer->setFocus(); }

void TMongoLogonForm::SetBusyCursor(bool busy) {
  // Qt stacks override cursors, so each set needs exactly one restore. Repeated calls with the
  // same value do nothing, which keeps the pair balanced.
  if (busy == FBusy) return;
  FBusy = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Goes through accept, not reject, so the cancel flags stay untouched.
void TMongoLogonForm::CloseForm() { accept(); }

void TMongoLogonForm::ShowMessage(const std::string& text) { QtUIServices().ShowMessage(text); }

void TMongoLogonForm::OpenHelp(const std::string& helpFile) {
  // With an error code the lookup answers false instead of raising, so a path that cannot be
  // examined is reported as missing too.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(helpFile, ec)) {
    QtUIServices().ShowError("The help file \"" + helpFile + "\" is missing.");
    return;
  }
  QtUIServices().OpenDocument(helpFile);
}

void TMongoLogonForm::ConnectClicked() {
  // Events still arrive while RunServerWork waits, so this can be entered again before the first
  // call has returned.
  if (FWaiting) return;
  ReadControls();
  // Reset for each try; a cancel left over from the last one would hide a real failure.
  FCancelled = false;
  try {
    btnConnectClick();
  } catch (const Exception& e) {
    // The handler may have failed with the wait cursor on. It is taken off before any error box
    // opens, and this does nothing if it was already off.
    SetBusyCursor(false);
    TLog::GetGlobalLogger().Debug("TMongoLogonForm.btnConnectClick: " + e.Message());
    // Given up by the user: nothing to tell.
    if (FCancelled) {
      Controls.StatusText = "Not Connected.";
      Controls.StatusColor = TLogonStatusColor::WindowText;
      UpdateControls();
      return;
    }
    QtUIServices().ShowError(e.Message());
  }
}

void TMongoLogonForm::SetWaiting(bool waiting) {
  FWaiting = waiting;
  // Cancel and Help are not in the list and stay usable during the wait.
  for (QWidget* input : std::initializer_list<QWidget*>{edServer, edtPort, cbbDatabase, edUsername, edPassword,
                                                        chkSavePassword, cbbRecentDatabases, btnConnect})
    input->setEnabled(!waiting);
  // Disabled inputs cannot hold the keyboard focus, so it moves to the button that can end the
  // wait.
  if (waiting) btnCancel->setFocus();
}

void TMongoLogonForm::RunServerWork(const std::function<void()>& work) {
  // Cleared before the work starts, or an earlier cancel would end this wait too. FCancelled is
  // left alone, as it covers the whole handler, which may call this more than once.
  FCancel = false;
  SetWaiting(true);
  // The failure comes back as a value, so the inputs are enabled again before it is raised to the
  // handler.
  const std::exception_ptr failure = RunWhileWindowAnswers(work, FCancel);
  SetWaiting(false);
  if (failure) std::rethrow_exception(failure);
}

void TMongoLogonForm::reject() {
  // FCancel is atomic because the worker thread reads it; FCancelled is read on the window thread,
  // after the work has ended.
  if (FWaiting) {
    FCancelled = true;
    FCancel = true;
  }
  // During a wait this closes the window while RunServerWork is still on the stack, so the form
  // object must live on until that returns.
  QDialog::reject();
}

void TMongoLogonForm::DatabaseDropDown() {
  if (FWaiting) return;
  ReadControls();
  FCancelled = false;
  try {
    cbbDatabaseDropDown();
  } catch (const Exception& e) {
    // After a cancel the dialog is already closed, so the failure is dropped and showPopup finds
    // the box no longer visible.
    if (!FCancelled) QtUIServices().ShowError(e.Message());
  }
}

/*
 * Shows the tasks of the crontab in a grid and passes changes of them on to FTable. FTasks holds
 * the tasks as last read, and after RefreshList grid row i shows FTasks[i], so one row number
 * serves both. New, Edit, Delete and Switch each run their table operation through Change, which
 * then reads the table again. That replaces FTasks, so the handlers copy what they need first and
 * find a task again by its name.
 */
#include "ui/shell/UTaskListForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/UException.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/UScheduleEditDlg.h"
#include "ui/shell/model/UTaskSchedule.h"

// Runs in the form's member initialiser list, where an exception let through would stop the window
// from being built. The catch therefore puts the path together as plain text.
std::string CronBackupFile() {
  try {
    return GetAppDataDir("Brindlecast") + "crontab.bak";
  } catch (const Exception&) {
    // The write reports the folder that cannot be made.
    return GetAppDataPath() + "/Brindlecast/crontab.bak";
  }
}

// Only builds the window: the grid has no rows until RefreshList runs.
TTaskListForm::TTaskListForm(QWidget* parent) : QDialog(parent), FTable(CronBackupFile()) {
  setObjectName("TaskListForm");
  setWindowTitle("Task Scheduler");
  auto* layout = new QVBoxLayout(this);
  grdTasks = new QTableWidget(0, 5, this);
  grdTasks->setObjectName("grdTasks");
  grdTasks->setHorizontalHeaderLabels({"Name", "Schedule", "Cron", "Script", "State"});
  grdTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  grdTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdTasks->verticalHeader()->setVisible(false);
  grdTasks->horizontalHeader()->setStretchLastSection(false);
  // Column 3, the script, takes the width the other columns leave over.
  grdTasks->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  layout->addWidget(grdTasks, 1);
  auto* buttons = new QHBoxLayout();
  btnNew = new QPushButton("New", this);
  btnNew->setObjectName("btnNew");
  btnEdit = new QPushButton("Edit", this);
  btnEdit->setObjectName("btnEdit");
  btnDelete = new QPushButton("Delete", this);
  btnDelete->setObjectName("btnDelete");
  btnSwitch = new QPushButton("Switch Off", this);
  btnSwitch->setObjectName("btnSwitch");
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  for (QPushButton* b : {btnNew, btnEdit, btnDelete, btnSwitch}) {
    b->setMinimumWidth(88);
    // Push buttons in a QDialog are auto-default, so Enter could press one of these. With it off,
    // only Close still answers Enter that way.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  btnClose->setMinimumWidth(88);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnSwitch, &QPushButton::clicked, this, [this] { btnSwitchClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { accept(); });
  connect(grdTasks, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(grdTasks, &QTableWidget::cellDoubleClicked, this, [this] { btnEditClick(); });
  resize(820, 360);
  UpdateButtons();
}

// Fills FTasks but leaves the grid alone, so rows and tasks may disagree until RefreshList fills
// it. Only ECronTableError is handled here; other exceptions go on to the caller.
bool TTaskListForm::LoadTasks() {
  try {
    FTasks = FTable.Tasks();
    return true;
  } catch (const ECronTableError& e) {
    FTasks.clear();
    QtUIServices().ShowError(e.Message());
    return false;
  }
}

bool TTaskListForm::RefreshList() {
  const int keep = SelectedRow();
  // The name is copied before LoadTasks replaces FTasks. The selection is followed by name because
  // row numbers shift when tasks come or go.
  const std::string keepName = keep >= 0 ? FTasks[size_t(keep)].Name : std::string();
  const bool read = LoadTasks();
  grdTasks->setRowCount(int(FTasks.size()));
  int select = -1;
  for (size_t i = 0; i < FTasks.size(); ++i) {
    const TCronTask& t = FTasks[i];
    const std::string cells[] = {t.Name, TTaskSchedule::WordsOf(t.Schedule), t.Schedule, TaskScriptOf(t.Command),
                                 t.Enabled ? "On" : "Off"};
    // The grid owns the items it is given and deletes the one a new item replaces.
    for (int c = 0; c < 5; ++c) grdTasks->setItem(int(i), c, new QTableWidgetItem(QString::fromStdString(cells[c])));
    if (t.Name == keepName) select = int(i);
  }
  grdTasks->resizeColumnsToContents();
  grdTasks->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  // A selected task that is gone hands the selection to the first row: with A, B, C and B deleted,
  // A is selected. An empty list keeps -1, which selects nothing.
  if (select < 0 && !FTasks.empty()) select = 0;
  SelectRow(select);
  UpdateButtons();
  return read;
}

int TTaskListForm::SelectedRow() const {
  const QList<QTableWidgetSelectionRange> ranges = grdTasks->selectedRanges();
  if (ranges.isEmpty()) return -1;
  const int row = ranges.first().topRow();
  // The grid can briefly have more rows than FTasks, for instance when setRowCount changes the
  // selection after a shorter list was read. Such a row answers -1, so callers may index FTasks
  // with any result that is not negative.
  return row >= 0 && size_t(row) < FTasks.size() ? row : -1;
}

// The old selection is cleared first, so a row outside the grid, such as -1, leaves nothing
// selected.
void TTaskListForm::SelectRow(int row) {
  grdTasks->clearSelection();
  if (row >= 0 && row < grdTasks->rowCount()) grdTasks->selectRow(row);
  UpdateButtons();
}

void TTaskListForm::UpdateButtons() {
  const int row = SelectedRow();
  for (QPushButton* b : {btnEdit, btnDelete, btnSwitch}) b->setEnabled(row >= 0);
  // The caption names what a click will do, not the present state: a task that is off gives
  // "Switch On". Without a selection it reads "Switch Off" and is disabled.
  btnSwitch->setText(row >= 0 && !FTasks[size_t(row)].Enabled ? "Switch On" : "Switch Off");
}

// The names the editor is told are taken. An edited task's own name is left out so that it can be
// kept.
std::vector<std::string> TTaskListForm::NamesBut(const std::string& name) const {
  std::vector<std::string> names;
  for (const TCronTask& t : FTasks)
    if (t.Name != name) names.push_back(t.Name);
  return names;
}

bool TTaskListForm::Change(const std::function<void()>& change) {
  bool done = true;
  try {
    change();
  } catch (const ECronTableError& e) {
    QtUIServices().ShowError(e.Message());
    done = false;
  }
  // Refreshed after a failure too, so the grid shows what the table holds now rather than what was
  // attempted.
  RefreshList();
  return done;
}

bool TTaskListForm::NewTask(const std::string& script) {
  // This can be called without the list having been shown, so the tasks are read first to give the
  // editor the current names.
  if (!LoadTasks()) return false;
  TScheduleEditDlg editor(this);
  editor.SetTakenNames(NamesBut(std::string()));
  editor.PresetScript(script);
  if (!editor.Execute()) return false;
  const TCronTask task = editor.Task();
  if (!Change([&] { FTable.Add(task); })) return false;
  // RefreshList kept the earlier selection, so the new task is looked up by name and selected
  // here.
  for (size_t i = 0; i < FTasks.size(); ++i)
    if (FTasks[i].Name == task.Name) SelectRow(int(i));
  return true;
}

void TTaskListForm::btnNewClick() {
  const std::string script = QtUIServices().OpenFileDialog("Shell scripts (*.sh)|*.sh|All files (*)|*", "sh", "");
  if (!script.empty()) NewTask(script);
}

void TTaskListForm::btnEditClick() {
  const int row = SelectedRow();
  if (row < 0) return;
  // A copy, since the refresh inside Change replaces FTasks while old.Name is still in use.
  const TCronTask old = FTasks[size_t(row)];
  TScheduleEditDlg editor(this);
  editor.SetTakenNames(NamesBut(old.Name));
  editor.PresetTask(old);
  if (!editor.Execute()) return;
  const TCronTask task = editor.Task();
  Change([&] { FTable.Replace(old.Name, task); });
  // After a rename from A to B the refresh finds no A and selects the first row; this moves the
  // selection to B. When the change failed and no task has the new name, the refreshed selection
  // stays.
  for (size_t i = 0; i < FTasks.size(); ++i)
    if (FTasks[i].Name == task.Name) SelectRow(int(i));
}

void TTaskListForm::btnDeleteClick() {
  const int row = SelectedRow();
  if (row < 0) return;
  const std::string name = FTasks[size_t(row)].Name;
  if (!UIServices().Confirm("Delete the scheduled task \"" + name + "\"?", "Confirm")) return;
  Change([&] { FTable.Remove(name); });
}

void TTaskListForm::btnSwitchClick() {
  const int row = SelectedRow();
  if (row < 0) return;
  const TCronTask task = FTasks[size_t(row)];
  // The new state is the opposite of the one last read into FTasks; the crontab is not read again
  // before the change.
  Change([&] { FTable.SetEnabled(task.Name, !task.Enabled); });
}

void TTaskListForm::Execute() {
  // A table that cannot be read has had its error box: no empty list then.
  if (!RefreshList()) return;
  QtUIServices().RunModal(*this);
}

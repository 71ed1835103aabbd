#pragma once
// The scheduled-task list ("Task Scheduler"): this program's tasks in the
// user's crontab with their schedule in words and in cron form, the script
// and whether each is on; New, Edit, Delete, Switch On / Off and Close.
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/UCronTable.h"

class TTaskListForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTaskListForm(QWidget* parent = nullptr);

  // Reads the table again; a failure shows its error box, empties the list
  // and answers false.
  bool RefreshList();
  // The schedule editor preset with the script; the task is added and the
  // list refreshed when it ends with OK. False when nothing was added (the
  // table could not be read or written, or the editor was cancelled).
  bool NewTask(const std::string& script);
  // The buttons' commands, on the selected task.
  void btnNewClick();
  void btnEditClick();
  void btnDeleteClick();
  void btnSwitchClick();
  // The list, modal; when the table cannot be read only its error box shows.
  void Execute();

  const std::vector<TCronTask>& Tasks() const { return FTasks; }
  // The selected task's row, -1 when none.
  int SelectedRow() const;
  void SelectRow(int row);
  const TCronTable& Table() const { return FTable; }

  QTableWidget* grdTasks;
  QPushButton* btnNew;
  QPushButton* btnEdit;
  QPushButton* btnDelete;
  QPushButton* btnSwitch;
  QPushButton* btnClose;

 private:
  // Reads the tasks; false (with the error box) when the table cannot be read.
  bool LoadTasks();
  std::vector<std::string> NamesBut(const std::string& name) const;
  // Runs a change of the table; a failure shows its error box. The list is
  // refreshed either way.
  bool Change(const std::function<void()>& change);
  void UpdateButtons();

  TCronTable FTable;
  std::vector<TCronTask> FTasks;
};

// Where the table's text goes before each change: crontab.bak in the
// program's data folder.
std::string CronBackupFile();

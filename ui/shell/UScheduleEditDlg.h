#pragma once
// The schedule editor of a scheduled task: its name, the script it runs and
// when it runs (daily, weekly on chosen days, monthly on a day, every N
// minutes or hours, at start-up), with the cron expression shown as it is
// chosen. OK checks the fields first.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <array>
#include <string>
#include <vector>

#include "platform/UCronTable.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/shell/model/UTaskSchedule.h"

class TScheduleEditDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TScheduleEditDlg(QWidget* parent = nullptr);

  // The names of the other tasks (a new name must differ from them).
  void SetTakenNames(std::vector<std::string> names) { FTakenNames = std::move(names); }
  // A new task for the script: named after it (numbered when that name is
  // taken), daily at 00:00.
  void PresetScript(const std::string& script);
  // An existing task; a schedule this editor does not write starts as daily.
  void PresetTask(const TCronTask& task);

  TTaskSchedule Schedule() const;
  void SetSchedule(const TTaskSchedule& schedule);
  // The task as chosen (enabled as preset).
  TCronTask Task() const;
  // Empty when OK may close; else the first problem (the field has the focus).
  std::string CheckFields();
  bool Execute();

  QLineEdit* edtTaskName;
  TFilenameComboEdit* edtScript;
  QComboBox* cbbKind;  // the kinds in TScheduleKind's order
  QTimeEdit* tmeTime;
  std::array<QCheckBox*, 7> chkDays;  // Sunday .. Saturday
  QSpinBox* speDayOfMonth;
  QSpinBox* speInterval;
  QLabel* lblIntervalUnit;
  QLabel* lblCronExpression;
  QLabel* lblScheduleWords;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  void UpdateFields();
  std::vector<std::string> FTakenNames;
  bool FEnabled = true;
  bool FOK = false;
};

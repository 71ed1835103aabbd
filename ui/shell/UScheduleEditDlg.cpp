/*
 * Edits one scheduled task: its name, its script and when it runs. A caller fills the dialog with
 * PresetScript for a new task or PresetTask for an existing one, runs Execute, and reads Task when
 * that returned true. Schedule and SetSchedule translate between the widgets and a TTaskSchedule,
 * and a change in a schedule field runs UpdateFields, which enables what the chosen kind uses and
 * rewrites the cron form and its wording. OK closes the dialog only when CheckFields finds no
 * problem.
 */
#include "ui/shell/UScheduleEditDlg.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"
#include "ui/framework/UQtUIServices.h"

namespace {
// The order must match the values of TScheduleKind: the list index is cast to the enum in Schedule
// and back in SetSchedule.
const char* const kKindNames[] = {"Daily", "Weekly", "Monthly", "Every N minutes", "Every N hours", "At start-up"};
// Sunday is index 0. The same index picks the check box in chkDays and the bit in the schedule's
// Days.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayControls[] = {"chkSunday",   "chkMonday", "chkTuesday", "chkWednesday",
                                    "chkThursday", "chkFriday", "chkSaturday"};
}  // namespace

TScheduleEditDlg::TScheduleEditDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("ScheduleEditDlg");
  setWindowTitle("Schedule Task");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 12);
  auto* form = new QFormLayout();
  form->setVerticalSpacing(8);
  edtTaskName = new QLineEdit(this);
  edtTaskName->setObjectName("edtTaskName");
  form->addRow("Task name", edtTaskName);
  edtScript = new TFilenameComboEdit(this);
  edtScript->setObjectName("edtScript");
  edtScript->Filter = "Shell scripts (*.sh)|*.sh|All files (*)|*";
  edtScript->DefaultExt = "sh";
  edtScript->setMinimumWidth(380);
  form->addRow("Script", edtScript);
  cbbKind = new QComboBox(this);
  cbbKind->setObjectName("cbbKind");
  for (const char* kind : kKindNames) cbbKind->addItem(kind);
  form->addRow("Run", cbbKind);
  tmeTime = new QTimeEdit(this);
  tmeTime->setObjectName("tmeTime");
  tmeTime->setDisplayFormat("HH:mm");
  form->addRow("At", tmeTime);
  auto* days = new QHBoxLayout();
  for (int d = 0; d < 7; ++d) {
    // Monday first, as a week is read here.
    const int day = (d + 1) % 7;
    chkDays[size_t(day)] = new QCheckBox(kDayNames[day], this);
    chkDays[size_t(day)]->setObjectName(kDayControls[day]);
  }
  for (int d = 0; d < 7; ++d) days->addWidget(chkDays[size_t((d + 1) % 7)]);
  days->addStretch(1);
  form->addRow("On days", days);
  speDayOfMonth = new QSpinBox(this);
  speDayOfMonth->setObjectName("speDayOfMonth");
  speDayOfMonth->setRange(1, 31);
  form->addRow("Day of month", speDayOfMonth);
  auto* every = new QHBoxLayout();
  speInterval = new QSpinBox(this);
  speInterval->setObjectName("speInterval");
  // Wider than allowed on purpose: OK names the range instead of the box
  // silently changing what was typed.
  speInterval->setRange(0, 999);
  speInterval->setValue(1);
  lblIntervalUnit = new QLabel("minutes", this);
  lblIntervalUnit->setObjectName("lblIntervalUnit");
  every->addWidget(speInterval);
  every->addWidget(lblIntervalUnit);
  every->addStretch(1);
  form->addRow("Every", every);
  lblCronExpression = new QLabel(this);
  lblCronExpression->setObjectName("lblCronExpression");
  lblCronExpression->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow("Cron form", lblCronExpression);
  lblScheduleWords = new QLabel(this);
  lblScheduleWords->setObjectName("lblScheduleWords");
  form->addRow("Runs", lblScheduleWords);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  for (QPushButton* b : {btnOK, btnCancel}) {
    b->setMinimumWidth(88);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  // Connected only now that all fields exist: UpdateFields reads every one of them, and filling
  // the list or setting a value above already emits change signals.
  connect(cbbKind, &QComboBox::currentIndexChanged, this, [this] { UpdateFields(); });
  connect(tmeTime, &QTimeEdit::timeChanged, this, [this] { UpdateFields(); });
  connect(speDayOfMonth, &QSpinBox::valueChanged, this, [this] { UpdateFields(); });
  connect(speInterval, &QSpinBox::valueChanged, this, [this] { UpdateFields(); });
  for (QCheckBox* c : chkDays) connect(c, &QCheckBox::toggled, this, [this] { UpdateFields(); });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    const std::string problem = CheckFields();
    if (!problem.empty()) {
      // The dialog stays open, with the focus on the field that CheckFields found wrong.
      UIServices().ShowMessage(problem);
      return;
    }
    FOK = true;
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    FOK = false;
    reject();
  });
  // Nothing has signalled a change since the connections were made, so the first state is set by
  // hand.
  UpdateFields();
  resize(std::max(560, sizeHint().width()), sizeHint().height());
}

void TScheduleEditDlg::PresetScript(const std::string& script) {
  edtScript->SetFileName(script);
  // The script's name, numbered when a task has it already.
  const std::string base = ProposedTaskName(script);
  std::string name = base;
  // With "backup" and "backup (2)" taken, the loop stops at "backup (3)"; a free name stays
  // without a number. FTakenNames has to be filled before this call.
  for (int n = 2; std::find(FTakenNames.begin(), FTakenNames.end(), name) != FTakenNames.end(); ++n)
    name = base + " (" + std::to_string(n) + ")";
  edtTaskName->setText(QString::fromStdString(name));
  FEnabled = true;
  SetSchedule(TTaskSchedule{});
}

void TScheduleEditDlg::PresetTask(const TCronTask& task) {
  edtTaskName->setText(QString::fromStdString(task.Name));
  edtScript->SetFileName(TaskScriptOf(task.Command));
  FEnabled = task.Enabled;
  // An expression that cannot be turned into a TTaskSchedule shows the default schedule, and OK
  // then stores that one.
  SetSchedule(TTaskSchedule::FromCronExpression(task.Schedule).value_or(TTaskSchedule{}));
}

TTaskSchedule TScheduleEditDlg::Schedule() const {
  TTaskSchedule s;
  // A list without a selection has index -1, which the clamp turns into 0, Daily.
  s.Kind = TScheduleKind(std::clamp(cbbKind->currentIndex(), 0, 5));
  s.Hour = tmeTime->time().hour();
  s.Minute = tmeTime->time().minute();
  // Each ticked day sets its own bit: Monday sets 2 and Wednesday sets 8.
  for (int d = 0; d < 7; ++d)
    if (chkDays[size_t(d)]->isChecked()) s.Days |= 1u << d;
  // Fields the chosen kind does not use are read as well; they are disabled, not emptied, so their
  // values return when the user switches the kind back.
  s.DayOfMonth = speDayOfMonth->value();
  s.Interval = speInterval->value();
  return s;
}

// The setters can run UpdateFields several times on a half-filled form. The call at the end shows
// the final state, and is also needed when no value differed and so no signal came.
void TScheduleEditDlg::SetSchedule(const TTaskSchedule& s) {
  cbbKind->setCurrentIndex(int(s.Kind));
  tmeTime->setTime(QTime(s.Hour, s.Minute));
  for (int d = 0; d < 7; ++d) chkDays[size_t(d)]->setChecked(s.Days & (1u << d));
  speDayOfMonth->setValue(s.DayOfMonth);
  speInterval->setValue(s.Interval);
  UpdateFields();
}

void TScheduleEditDlg::UpdateFields() {
  const TTaskSchedule s = Schedule();
  const bool timed = s.Kind == TScheduleKind::Daily || s.Kind == TScheduleKind::Weekly ||
                     s.Kind == TScheduleKind::Monthly;
  tmeTime->setEnabled(timed);
  for (QCheckBox* c : chkDays) c->setEnabled(s.Kind == TScheduleKind::Weekly);
  speDayOfMonth->setEnabled(s.Kind == TScheduleKind::Monthly);
  const bool interval = s.Kind == TScheduleKind::EveryMinutes || s.Kind == TScheduleKind::EveryHours;
  speInterval->setEnabled(interval);
  lblIntervalUnit->setText(s.Kind == TScheduleKind::EveryHours ? "hours" : "minutes");
  // The cron form is shown even for a schedule with a problem; only the wording is replaced by "-"
  // then.
  lblCronExpression->setText(QString::fromStdString(s.CronExpression()));
  lblScheduleWords->setText(QString::fromStdString(s.CheckFields().empty() ? s.Words() : std::string("-")));
}

// Checks nothing itself, so the result is meant to be read after OK. Name and script are trimmed
// just as in CheckFields, so what was checked is what is returned.
TCronTask TScheduleEditDlg::Task() const {
  TCronTask task;
  task.Name = Trim(edtTaskName->text().toStdString());
  task.Schedule = Schedule().CronExpression();
  task.Command = TaskCommandOf(Trim(edtScript->FileName()));
  // No widget shows this flag; it passes through from the preset, so editing a disabled task does
  // not enable it.
  task.Enabled = FEnabled;
  return task;
}

// Reports the first problem only, going through the form from top to bottom, and moves the focus
// there. An empty string means that all fields are accepted.
std::string TScheduleEditDlg::CheckFields() {
  auto fail = [](QWidget* field, std::string text) {
    field->setFocus();
    return text;
  };
  const std::string name = Trim(edtTaskName->text().toStdString());
  if (name.empty()) return fail(edtTaskName, "Please enter the task name.");
  // The comparison is exact, including case. When an existing task is edited, FTakenNames must not
  // contain its own name, or keeping the name would be refused.
  if (std::find(FTakenNames.begin(), FTakenNames.end(), name) != FTakenNames.end())
    return fail(edtTaskName, "A task named \"" + name + "\" already exists.");
  const std::string script = Trim(edtScript->FileName());
  // The focus should land where the user types, so the inner line edit is preferred when there is
  // one.
  QWidget* scriptField = edtScript->LineEdit() ? static_cast<QWidget*>(edtScript->LineEdit()) : edtScript;
  if (script.empty()) return fail(scriptField, "Please choose the script to run.");
  // front() needs a non-empty string, so this test has to follow the one for an empty script.
  if (script.front() != '/') return fail(scriptField, "The script \"" + script + "\" needs its full path.");
  if (!FileExists(script)) return fail(scriptField, "The script \"" + script + "\" does not exist.");
  const TTaskSchedule s = Schedule();
  if (std::string problem = s.CheckFields(); !problem.empty()) {
    // The focus goes to a field that belongs to the chosen kind, since a disabled one could not
    // take it. Index 1 is Monday, the first day box on the form.
    QWidget* field = tmeTime;
    if (s.Kind == TScheduleKind::Weekly) field = chkDays[1];
    else if (s.Kind == TScheduleKind::Monthly) field = speDayOfMonth;
    else if (s.Kind == TScheduleKind::EveryMinutes || s.Kind == TScheduleKind::EveryHours) field = speInterval;
    return fail(field, problem);
  }
  return std::string();
}

bool TScheduleEditDlg::Execute() {
  // Reset for each run, so that leaving with Escape or the window's close button, which bypass the
  // Cancel handler, also counts as cancelled.
  FOK = false;
  QtUIServices().RunModal(*this);
  return FOK;
}

#pragma once
// The wizard pages. Every page has the step picture "wimg1" on the left, and
// on the right the panel "pnlRight" with the work area "pnlWork" above the
// button panel "pnlBottom". Back, Next and Close are events the wizard
// handles; a page holds no flow logic.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/UObject.h"
#include "core/UStringList.h"

class TConvertSession;
class QPlainTextEdit;

// What closing a page does; caNone keeps it open.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The step list of a wizard: each step's name, its caption lines under it,
// the current one in bold.
class TStepPicture : public QLabel {
  Q_OBJECT
 public:
  explicit TStepPicture(QWidget* parent = nullptr);
  struct TItem {
    QString Caption;
    QString Comment;
  };
  void Clear();
  void Add(const QString& caption, const QString& comment);
  void SetSelected(int index);
  int Selected() const { return FSelected; }
  const std::vector<TItem>& Items() const { return FItems; }

 private:
  void Render();
  std::vector<TItem> FItems;
  int FSelected = -1;
};

class TWizardDlg : public QWidget, public TObject {
  Q_OBJECT
 public:
  using TSenderEvent = std::function<void(TWizardDlg* sender)>;
  using TCloseEvent = std::function<void(TWizardDlg* sender, TCloseAction& action)>;

  explicit TWizardDlg(QWidget* parent = nullptr);
  ~TWizardDlg() override;

  TSenderEvent OnBack;
  TSenderEvent OnNext;
  TCloseEvent OnClose;

  TStepPicture* StepPicture() const { return FStepPicture; }
  QWidget* WorkArea() const { return FWork; }
  QWidget* ButtonPanel() const { return FBottom; }

  // Steps as "name=caption" entries; the form caption becomes the name of
  // the step at index.
  void SetSteps(const TStringList& steps, int index);
  void HideBackButton();
  void DoBack();
  void DoNext();
  void DoClose(TCloseAction& action);
  // Closes the page as Cancel or the close box would: OnClose decides.
  void Close();
  bool Closed() const { return FClosed; }

  // A long read that runs while the page keeps the window's events going:
  // Next waits for it; Back and Close stop it (`stop` is called) and take
  // effect once it has ended (EndWork), after the handler that started it
  // has returned.
  void BeginWork(std::function<void()> stop);
  void EndWork();
  bool Working() const { return bool(FWorkStop); }

  // The form caption (the host shows it as its title).
  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }

 Q_SIGNALS:
  // The page closed (the host closes with it).
  void PageClosed();

 protected:
  // Bottom buttons, right-aligned in the given order.
  QPushButton* AddButton(const char* name, const QString& caption);
  // The standard page buttons: Next (default), Cancel, Back.
  void AddStandardButtons(bool withBack = true);
  // The form's own name from its class name ("TOpenTxtDlg" gives
  // "OpenTxtDlg"); pages call it from their constructor.
  void NameForm(const std::string& className);
  virtual void FormClose(TCloseAction& action) { DoClose(action); }
  void closeEvent(QCloseEvent* event) override;

 private:
  TStepPicture* FStepPicture;
  QWidget* FRight;
  QWidget* FBottom;
  QWidget* FWork;
  bool FClosed = false;
  std::function<void()> FWorkStop;
  bool FBackAfterWork = false;
  bool FCloseAfterWork = false;
};

// The summary page: shows the session's description.
class TSummaryDlg : public TWizardDlg {
  Q_OBJECT
 public:
  using TWizardDlg::TWizardDlg;
  virtual void ShowSummary(TConvertSession& session) = 0;
};

// The run page.
class TConvertDlg : public TWizardDlg {
  Q_OBJECT
 public:
  using TWizardDlg::TWizardDlg;
  virtual void BeginConvert() = 0;
  virtual void EndConvert() = 0;
  TSenderEvent OnStop;
  TSenderEvent OnSaveSession;
  std::function<void(TWizardDlg* sender, bool& mayClose)> OnCloseQuery;
  TSenderEvent OnView;
};

// A form label beside a control.
QLabel* NewLabel(const char* name, const QString& caption, QWidget* parent);

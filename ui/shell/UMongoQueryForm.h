#pragma once
// The query window: a shell-style text run against the logged-on database,
// the result as indented JSON below it and a status line with the number of
// documents and the time taken (or that the fetch was stopped, or that the
// server refused the text). A document window of the main window, or a
// modal window of its own (the destination page's "View").
#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class TMongoObjectFactory;

class TMongoQueryForm : public QWidget {
  Q_OBJECT
 public:
  // Window events are let through after this many fetched documents.
  static constexpr int PumpEvery = 100;

  explicit TMongoQueryForm(QWidget* parent = nullptr);
  ~TMongoQueryForm() override;

  // Not owned; its connection runs the queries.
  void SetObjectFactory(TMongoObjectFactory* factory) { FObjectFactory = factory; }
  void SetQueryText(const std::string& text);
  std::string QueryText() const;
  // Runs the editor's text; the result replaces the pane's text.
  void actRunQueryExecute();
  void actClearExecute();
  // A normal window, centred and shown modally; the text runs once it shows.
  // Returns when the window is closed.
  void ShowModalQuery(const std::string& text);
  void btnWrapClick();
  void tbLoadClick();
  void tbSaveClick();
  // Stop Fetch: the running fetch ends after the current document.
  void tbBreakClick();

  bool Fetching() const { return FFetching; }
  // Whether any query window of the process is fetching.
  static bool AnyFetching();
  // Commands that free what a fetch reads from (Logoff, closing the main
  // window, dropping a collection, closing a query window) go through here:
  // every running fetch is stopped, as Stop Fetch does, and `then` runs once
  // the last of them has ended and unwound (at once when none runs). Nothing
  // runs when `context` is gone by then.
  static void AfterFetchesStopped(QObject* context, std::function<void()> then);
  // Whole milliseconds, as the status line counts them.
  int64_t ElapsedMs() const { return FElapsedMs; }
  // The status line after a run: "First " when count is 20 or less, then
  // count + " records in " + the seconds as a decimal number of the locale
  // (at most three decimals, trailing zeros left out) + " seconds. ".
  static QString StatusTextOf(int64_t count, int64_t elapsedMs, const QLocale& locale = QLocale());
  // After a fetch that Stop Fetch (or a command that stops every fetch)
  // cut short: "Fetch stopped after " + count + " records in " + seconds +
  // " seconds. ".
  static QString StoppedStatusTextOf(int64_t count, int64_t elapsedMs, const QLocale& locale = QLocale());
  QString StatusText() const { return FStatus->text(); }
  QString ResultText() const { return FResult->toPlainText(); }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QToolButton* NewToolButton(const char* name, const QString& text, const QString& hint);
  void CloseWindow();

  TMongoObjectFactory* FObjectFactory = nullptr;
  int64_t FElapsedMs = 0;
  QPlainTextEdit* FEditor;
  QPlainTextEdit* FResult;
  QStatusBar* FStatusBar;
  QLabel* FStatus;
  QToolButton* FLoad;
  QToolButton* FSave;
  QToolButton* FClear;
  QToolButton* FRun;
  QToolButton* FBreak;
  QToolButton* FWrap;
  QAction* FRunAction;
  QAction* FRunAction2;
  QAction* FClearAction;
  bool FFetching = false;
  bool FStopFetch = false;
  // The window was asked to close while it fetched: it closes when the
  // fetch has ended.
  bool FCloseAfterFetch = false;
  QEventLoop* FModalLoop = nullptr;
};

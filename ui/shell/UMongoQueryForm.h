#pragma once
// The query window: a shell-style text run against the logged-on database,
// the result as indented JSON below it and a status line with the number of
// documents and the time taken (or that the fetch was stopped, or that the
// server refused the text). A document window of the main window, or a
// modal window of its own (the destination page's "View").
//
// A run goes on a thread of its own over a connection of its own
// (TMongoQueryRun): the window answers meanwhile, the results show as they
// arrive (the first TMongoQueryRun::KeptResults of them; the others are
// counted), Stop Fetch and closing the window end the run within a fraction
// of a second, and a query that fails or times out leaves the main window's
// logon as it was.
#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TMongoObjectFactory;
class TMongoQueryRun;

class TMongoQueryForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMongoQueryForm(QWidget* parent = nullptr);
  ~TMongoQueryForm() override;

  // Not owned; its connection runs the queries.
  void SetObjectFactory(TMongoObjectFactory* factory) { FObjectFactory = factory; }
  void SetQueryText(const std::string& text);
  std::string QueryText() const;
  // Starts the editor's text; the results replace the pane's text as they
  // arrive, and the status line is written when the run has ended
  // (Fetching() is false again).
  void actRunQueryExecute();
  void actClearExecute();
  // A normal window, centred and shown modally; the text runs once it shows.
  // Returns when the window is closed.
  void ShowModalQuery(const std::string& text);
  void btnWrapClick();
  void tbLoadClick();
  void tbSaveClick();
  // Stop Fetch: the running fetch ends at once; what arrived stays.
  void tbBreakClick();

  bool Fetching() const { return FFetching; }
  // Whether any query window of the process is fetching.
  static bool AnyFetching();
  // Commands that free what a fetch reads from (Logoff, closing the main
  // window, dropping a collection, closing a query window) go through here:
  // every running fetch is stopped, as Stop Fetch does, and `then` runs once
  // the last of them has ended (at once when none runs). Nothing runs when
  // `context` is gone by then.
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
  // Follows either status when fewer results are shown than were read:
  // "The first " + shown + " are shown. "; empty otherwise.
  static QString ShownTextOf(int64_t count, int64_t shown);
  // Results shown in the pane.
  int64_t Shown() const { return FShown; }
  QString StatusText() const { return FStatus->text(); }
  QString ResultText() const { return FResult->toPlainText(); }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QToolButton* NewToolButton(const char* name, const QString& text, const QString& hint);
  void CloseWindow();
  // Shows what the running query sent since the last call; ends the run
  // when it has ended.
  void TakeResults();
  void RunEnded();
  void ShowFailure(const std::string& failure, bool lost);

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
  std::unique_ptr<TMongoQueryRun> FRunning;
  QTimer FTakeTimer;
  std::chrono::steady_clock::time_point FStart;
  int64_t FShown = 0;
  int64_t FRead = 0;
  bool FFetching = false;
  // The window was asked to close while it fetched: it closes when the
  // fetch has ended.
  bool FCloseAfterFetch = false;
  QEventLoop* FModalLoop = nullptr;
};

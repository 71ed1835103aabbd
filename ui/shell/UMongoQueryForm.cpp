/*
 * Runs the editor's text against the connected database and shows the results while they are still
 * arriving. actRunQueryExecute creates the run and starts a timer; each tick TakeResults moves
 * what has come into the result pane, and the tick that finds the run over goes on to RunEnded,
 * which restores the window and writes the status line. Windows with a run in progress stand in
 * one process-wide list, so a command that needs all fetches stopped can cancel them and wait. The
 * lists have no lock and belong to the user-interface thread.
 */
#include "ui/shell/UMongoQueryForm.h"

#include <malloc.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>
#include <chrono>
#include <utility>
#include <vector>

#include "core/UException.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/model/UMongoQueryRun.h"

namespace {
const char* const QueryFilter = "Mongo Query File (*.mq)|*.mq";
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The query windows fetching now, and the commands that wait for them to
// end.
std::vector<TMongoQueryForm*>& RunningFetches() {
  // Holds plain pointers, so a window has to take itself out before it is gone; RunEnded and the
  // destructor both do.
  static std::vector<TMongoQueryForm*> running;
  return running;
}
std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& WaitingCommands() {
  // The QPointer turns null when its object is destroyed, which is how RunEnded knows which
  // commands to leave out.
  static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
  return waiting;
}
}  // namespace

bool TMongoQueryForm::AnyFetching() { return !RunningFetches().empty(); }

// With a fetch running this returns before `then` has run, so a caller puts everything that
// depends on the stop into `then`. The loop only asks for the stop; windows leave the list later,
// in RunEnded. A null context counts as one that is gone: its command runs when nothing is
// fetching, but not after a wait.
void TMongoQueryForm::AfterFetchesStopped(QObject* context, std::function<void()> then) {
  if (RunningFetches().empty()) {
    then();
    return;
  }
  for (TMongoQueryForm* form : RunningFetches()) form->tbBreakClick();
  WaitingCommands().emplace_back(QPointer<QObject>(context), std::move(then));
}

TMongoQueryForm::TMongoQueryForm(QWidget* parent) : QWidget(parent) {
  setObjectName("MongoQueryForm");
  setWindowTitle("Query");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(this);
  bar->setObjectName("QueryToolBar");
  layout->addWidget(bar);
  FLoad = NewToolButton("tbLoad", "Open", "Open Sql File");
  FSave = NewToolButton("tbSave", "Save", "Save Sql");
  FClear = NewToolButton("tbClear", "Clear", "Clear Text");
  FRun = NewToolButton("tbRun", "Run", "Execute");
  FBreak = NewToolButton("tbBreak", "Stop Fetch", "Stop Fetch");
  FWrap = NewToolButton("btnWrap", "Wrap", "Word Wrap");
  FWrap->setCheckable(true);
  FBreak->setEnabled(false);
  for (QToolButton* b : {FLoad, FSave, FClear, FRun, FBreak, FWrap}) bar->addWidget(b);

  FEditor = new QPlainTextEdit(this);
  FEditor->setObjectName("edtQuery");
  FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono("DejaVu Sans Mono");
  mono.setStyleHint(QFont::Monospace);
  FEditor->setFont(mono);
  FResult = new QPlainTextEdit(this);
  FResult->setObjectName("memJson");
  FResult->setReadOnly(true);
  FResult->setLineWrapMode(QPlainTextEdit::NoWrap);
  FResult->setFont(mono);
  FResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(FEditor, 1);
  layout->addWidget(FResult, 3);
  FStatusBar = new QStatusBar(this);
  FStatusBar->setObjectName("QueryStatusBar");
  FStatusBar->setSizeGripEnabled(false);
  FStatus = new QLabel(FStatusBar);
  FStatus->setObjectName("QueryStatusPanel");
  FStatus->setMinimumWidth(50);
  FStatusBar->addWidget(FStatus, 1);
  layout->addWidget(FStatusBar);

  FRunAction = new QAction("Run", this);
  FRunAction->setObjectName("actRunQuery");
  FRunAction->setShortcut(Qt::Key_F8);
  // The keys work while the focus is anywhere inside this window, so several open query windows do
  // not compete for F8 and F5.
  FRunAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  FRunAction2 = new QAction("Run", this);
  FRunAction2->setShortcut(Qt::Key_F5);
  FRunAction2->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  FClearAction = new QAction("Clear", this);
  FClearAction->setObjectName("actClear");
  addAction(FRunAction);
  addAction(FRunAction2);
  connect(FRunAction, &QAction::triggered, this, [this] { actRunQueryExecute(); });
  connect(FRunAction2, &QAction::triggered, this, [this] { actRunQueryExecute(); });
  connect(FClearAction, &QAction::triggered, this, [this] { actClearExecute(); });
  connect(FRun, &QToolButton::clicked, this, [this] { actRunQueryExecute(); });
  connect(FClear, &QToolButton::clicked, this, [this] { actClearExecute(); });
  connect(FBreak, &QToolButton::clicked, this, [this] { tbBreakClick(); });
  connect(FWrap, &QToolButton::clicked, this, [this] { btnWrapClick(); });
  connect(FLoad, &QToolButton::clicked, this, [this] { tbLoadClick(); });
  connect(FSave, &QToolButton::clicked, this, [this] { tbSaveClick(); });
  // Results are taken over in batches, about 20 times a second at most, instead of one repaint for
  // each document.
  FTakeTimer.setInterval(50);
  connect(&FTakeTimer, &QTimer::timeout, this, [this] { TakeResults(); });
  resize(760, 520);
}

TMongoQueryForm::~TMongoQueryForm() {
  // Must happen before the window's memory goes, or AfterFetchesStopped would call into a deleted
  // window. Does nothing when the window is not in the list.
  std::erase(RunningFetches(), this);
  // A run still going (the window deleted with its parent) is cancelled and
  // waited for; its results and the pane's text go, and the allocator gives
  // their pages back.
  FRunning.reset();
  FResult->clear();
  malloc_trim(0);
}

QToolButton* TMongoQueryForm::NewToolButton(const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(this);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

void TMongoQueryForm::SetQueryText(const std::string& text) { FEditor->setPlainText(Q(text)); }
std::string TMongoQueryForm::QueryText() const { return FEditor->toPlainText().toStdString(); }
// Clearing also empties the undo history, as setPlainText does in SetQueryText.
void TMongoQueryForm::actClearExecute() { FEditor->clear(); }
void TMongoQueryForm::btnWrapClick() {
  FEditor->setLineWrapMode(FWrap->isChecked() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
// Only asks for the end. The window stays in its fetching state until a timer tick sees that the
// run has ended.
void TMongoQueryForm::tbBreakClick() {
  if (FRunning) FRunning->Cancel();
}

// Returns as soon as the run is started. The busy state set up here (flag, list entry, Stop Fetch
// button, cursors, timer) is undone in RunEnded, so anything added to it needs its counterpart
// there.
void TMongoQueryForm::actRunQueryExecute() {
  if (FFetching) return;  // one run at a time; Stop Fetch ends the running one
  FElapsedMs = 0;
  FStart = std::chrono::steady_clock::now();
  FStatus->clear();
  const std::string text = QueryText();
  TLog::GetGlobalLogger().Debug(text);
  // Checked before any busy state is set, so this early return has nothing to undo.
  if (!FObjectFactory || !FObjectFactory->Connection().Wire) {
    ShowFailure("Not connected to a MongoDB server.", false);
    return;
  }
  FResult->clear();
  FShown = 0;
  FRead = 0;
  FFetching = true;
  RunningFetches().push_back(this);
  FBreak->setEnabled(true);
  // The hourglass over this window while the run lasts; the rest of the
  // program works on.
  setCursor(Qt::BusyCursor);
  // A text pane's viewport has a cursor of its own, which would hide the window's busy cursor over
  // most of the area.
  FEditor->viewport()->setCursor(Qt::BusyCursor);
  FResult->viewport()->setCursor(Qt::BusyCursor);
  FStatus->setText("Waiting for the server ...");
  FRunning = std::make_unique<TMongoQueryRun>(FObjectFactory->Connection(), text);
  FTakeTimer.start();
}

void TMongoQueryForm::TakeResults() {
  if (!FRunning) return;
  // The texts are added before Ended is looked at, so results that come together with the end of
  // the run are still shown.
  TMongoQueryRun::TTaken taken = FRunning->Take();
  if (!taken.Texts.empty()) {
    QString chunk;
    for (const std::string& text : taken.Texts) {
      // A line break goes before each result except the first of the run. With 2 already shown and
      // 3 arriving, the chunk starts with a break and FShown becomes 5.
      if (FShown++ > 0 || !chunk.isEmpty()) chunk += '\n';
      chunk += Q(text);
    }
    // Added at the end without moving the view: the user reads from the top.
    QTextCursor end(FResult->document());
    end.movePosition(QTextCursor::End);
    end.insertText(chunk);
  }
  // Take reports a running total, so it is assigned and not added up.
  FRead = taken.Read;
  if (taken.Ended) {
    RunEnded();
    return;
  }
  // Until the first record is read the status keeps its "Waiting for the server ..." text.
  if (FRead > 0) FStatus->setText("Fetching ... " + QString::number(FRead) + " records");
}

void TMongoQueryForm::RunEnded() {
  FTakeTimer.stop();
  // Everything needed from the run is copied out first, because the reset below destroys it.
  const bool stopped = FRunning->Cancelled();
  const int32_t count = FRunning->Count();
  const std::string failure = FRunning->Failure();
  const bool lost = FRunning->Lost();
  FRunning.reset();
  // Measured when a timer tick notices the end, so it includes the wait for that tick.
  FElapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart).count();
  unsetCursor();
  FEditor->viewport()->unsetCursor();
  FResult->viewport()->unsetCursor();
  FBreak->setEnabled(false);
  FFetching = false;
  std::erase(RunningFetches(), this);
  if (RunningFetches().empty() && !WaitingCommands().empty()) {
    // The commands are posted to the event loop, not called here: one of them may close this very
    // window while RunEnded still uses it. The move leaves the vector in an unspecified state,
    // hence the clear. A command is also dropped if its context dies between posting and running.
    auto waiting = std::move(WaitingCommands());
    WaitingCommands().clear();
    for (auto& [context, command] : waiting)
      if (context) QTimer::singleShot(0, context.data(), std::move(command));
  }
  if (FCloseAfterFetch) {
    FCloseAfterFetch = false;
    // Posted for the same reason. FFetching is false by then, so closeEvent lets the window go.
    QTimer::singleShot(0, this, [this] { CloseWindow(); });
  }
  // A failure takes precedence over the stopped and the normal status line.
  if (!failure.empty()) {
    ShowFailure(failure, lost);
    return;
  }
  FResult->verticalScrollBar()->setValue(0);
  if (FShown == 0 && FResult->document()->isEmpty()) FResult->setPlainText("Empty");
  // An evaluated text answers 0 and shows its reply.
  const int64_t results = stopped ? FRead : count;
  const QString shown = ShownTextOf(results, FShown);
  FStatus->setText((stopped ? StoppedStatusTextOf(FRead, FElapsedMs) : StatusTextOf(count, FElapsedMs)) + shown);
}

void TMongoQueryForm::ShowFailure(const std::string& failure, bool lost) {
  // A reply the client cannot read came from a text that ran.
  const bool ran = failure.find("Unknown BSON element") != std::string::npos;
  // Replaces the whole pane, including results that had already arrived.
  FResult->setPlainText(ran ? QString("Executed") : Q(failure));
  // Why the text did not run: the server's refusal, the parser's message
  // (its lines, with the place it stopped at, joined into one), a lost or
  // silent server.
  FStatus->clear();
  if (!ran) {
    QString line = Q(failure);
    // The pair is replaced first, so that a CR LF line end becomes one space and leaves no stray
    // CR.
    line.replace("\r\n", " ");
    line.replace('\n', ' ');
    FStatus->setText(line);
  }
  // Comes last, so the pane and the status line are already written when the error is shown.
  if (lost) QtUIServices().ShowError(failure);
}

namespace {
// Whole milliseconds over 1000: the shortest decimal form has at most three
// decimals (a finer clock would show float noise).
QString Seconds(int64_t elapsedMs, const QLocale& locale) {
  // With a decimal point locale 1500 gives "1.5", 2000 gives "2" and 1234 gives "1.234".
  return locale.toString(double(elapsedMs) / 1000.0, 'f', QLocale::FloatingPointShortest);
}
}  // namespace

// 3 records in 1500 ms give "First 3 records in 1.5 seconds. ". The space at the end lets the text
// of ShownTextOf follow directly.
QString TMongoQueryForm::StatusTextOf(int64_t count, int64_t elapsedMs, const QLocale& locale) {
  QString status = count <= 20 ? QString("First ") : QString();
  return status + QString::number(count) + " records in " + Seconds(elapsedMs, locale) + " seconds. ";
}

QString TMongoQueryForm::ShownTextOf(int64_t count, int64_t shown) {
  return count > shown ? "The first " + QString::number(shown) + " are shown. " : QString();
}

QString TMongoQueryForm::StoppedStatusTextOf(int64_t count, int64_t elapsedMs, const QLocale& locale) {
  return "Fetch stopped after " + QString::number(count) + " records in " + Seconds(elapsedMs, locale) +
         " seconds. ";
}

void TMongoQueryForm::ShowModalQuery(const std::string& text) {
  // Turns a child widget into a top-level window, so no parent deletes it any more; that is left
  // to the caller.
  setParent(nullptr);
  setWindowFlags(Qt::Window);
  setWindowState(windowState() & ~Qt::WindowMaximized);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  SetQueryText(text);
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  // Set before the window shows, so that closeEvent can find the loop from the first moment.
  FModalLoop = &loop;
  show();
  QApplication::processEvents();
  actRunQueryExecute();
  // The window may have been closed during processEvents. A quit sent before exec has no effect,
  // so entering the loop then would wait for a close that has already happened.
  if (isVisible()) loop.exec();
  // The loop is a local variable; the pointer must not outlast it.
  FModalLoop = nullptr;
}

void TMongoQueryForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FEditor->setFocus();
}

void TMongoQueryForm::closeEvent(QCloseEvent* e) {
  if (FFetching) {
    // The run still hands its results to this window: it stops, and the
    // window closes once it has ended.
    FRunning->Cancel();
    FCloseAfterFetch = true;
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
  if (FModalLoop) FModalLoop->quit();
}

// Closing only this widget would leave an empty frame in the main window. Without such a frame, as
// in ShowModalQuery, the window closes itself.
void TMongoQueryForm::CloseWindow() {
  // A document window closes with its frame (which asks this window first).
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
      frame->close();
      return;
    }
  }
  close();
}

void TMongoQueryForm::tbLoadClick() {
  const std::string file = QtUIServices().OpenFileDialog(QueryFilter, "mq", "");
  if (file.empty()) return;
  std::string text;
  // The editor is changed only after the read has succeeded, so a failed load keeps the present
  // text. rfind from position 0 tests just the start of the file for a UTF-8 byte order mark.
  if (!GuardUserInput(file, [&] { text = ReadFileBytes(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3); })) return;
  SetQueryText(text);
}

void TMongoQueryForm::tbSaveClick() {
  if (FEditor->toPlainText().isEmpty()) return;
  const std::string file = QtUIServices().SaveFileDialog(QueryFilter, "mq", "");
  if (file.empty()) return;
  // The "Saved" message is reached only when the guarded write reports success.
  if (!GuardUserInput(file, [&] { WriteFileAtomic(file, QueryText(), false); })) return;
  QtUIServices().ShowMessage("Mongo Query File \"" + file + "\" Saved");
}

/*
 * Checks, loads and runs one session file, then turns what the executor reported into the numbers
 * of a TSessionRunResult. The session, outputer and executor come from the object factory and are
 * joined here by plain pointers. A counter hooked into the executor as its batch outputer tallies
 * the item statuses during Execute, and the totals are worked out from it afterwards.
 */
#include "core/UConvertSessionCmdHandler.h"

#include <memory>

#include "core/UBatchOutputer.h"
#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/ULog.h"
#include "core/UOutputer.h"
#include "core/URunStop.h"

namespace {

// Counts the items' results as the executor reports them.
class TItemResultCounter : public TBatchOutputer {
 public:
  int32_t Succeeded = 0;
  int32_t Failed = 0;
  void SelectItem(const std::string&) override {}
  void SetStatus(const std::string& status) override {
    // Said again of an item that succeeded; counted by the executor.
    if (status == TConvertSessionExecutor::NotMovedStatus) return;
    if (status == "Success") {
      ++Succeeded;
    } else {
      // Both "Partly" and "Failed" land here, so an item that lost some rows counts as failed.
      ++Failed;
    }
  }
  void SetRows(int32_t) override {}
  void SetDest(const std::string&) override {}
  void Reset() override {
    Succeeded = 0;
    Failed = 0;
  }
  void SetItemCount(int32_t) override {}
  void SetTotalRecords(int32_t) override {}
  void Notify(const std::string&) override {}
};

}  // namespace

TSessionRunResult TConvertSessionCmdHandler::ExecuteSession(const std::string& sessionFileName,
                                                            const std::string& logFileName) {
  // A damaged session file is said in plain words before anything runs.
  SessionObjectFactory->CheckSessionFile(sessionFileName);
  std::unique_ptr<TTaskSession> session = SessionObjectFactory->NewSessionFromFile(sessionFileName);
  for (const std::string& warning : session->TakeWarnings()) TLog::GetLogger("cmdline").Info(warning);
  std::unique_ptr<TOutputer> outputer = SessionObjectFactory->NewOutputer(sessionFileName, logFileName);
  std::unique_ptr<TSessionExecutor> executor = SessionObjectFactory->NewSessionExecutor(sessionFileName);
  TItemResultCounter counter;
  if (auto* convertExecutor = dynamic_cast<TConvertSessionExecutor*>(executor.get()))
    convertExecutor->SetBatchOutputer(&counter);
  executor->SetSession(session.get());
  executor->SetOutputer(outputer.get());

  TSessionRunResult result;
  {
    // The block keeps the stop action alive only around Execute, since its callback uses the
    // executor.
    TRunStopAction stopAction([&executor] { executor->Stop(); });
    result.Executed = executor->Execute();
  }
  result.Stopped = RunStopRequested();
  if (auto* convertExecutor = dynamic_cast<TConvertSessionExecutor*>(executor.get())) {
    result.ItemCount = convertExecutor->ItemCount();
    // An item the loop never reached (a stopped run) did not succeed.
    int32_t unreported = result.ItemCount - counter.Succeeded - counter.Failed;
    result.Succeeded = counter.Succeeded;
    // With 5 items, 2 succeeded and 1 failed, 2 were not reported and Failed becomes 3.
    result.Failed = counter.Failed + (unreported > 0 ? unreported : 0);
    result.NotMoved = convertExecutor->NotMovedCount();
    convertExecutor->SetBatchOutputer(nullptr);
  }
  // The executor goes first because it holds unowned pointers to the outputer and the session.
  executor.reset();
  outputer.reset();
  session.reset();
  return result;
}

#include "ui/wizards/UProgressBatchOutputer.h"

#include "core/UConvertSessionExecutor.h"
#include "core/UDateTimeUtil.h"

TProgressBatchOutputer::TProgressBatchOutputer() : FMonitor(std::make_unique<TGUIProgressMonitor>()) {}

TProgressBatchOutputer::~TProgressBatchOutputer() = default;

void TProgressBatchOutputer::SetControls(QProgressBar* bar, QLabel* message, QLabel* notify, QLabel* percent,
                                         const std::string& itemsWord) {
  FMonitor->SetControls(bar, message, notify, percent);
  FMonitor->UnitText = itemsWord;
  FMonitor->SetUpdateInterval(1);
}

void TProgressBatchOutputer::SelectItem(const std::string& sourceName) {
  FItemName = sourceName;
  FDestName.clear();
  FRows = 0;
}

void TProgressBatchOutputer::SetStatus(const std::string& status) {
  // Said again of an item already counted (the notice tells it).
  if (status == TConvertSessionExecutor::NotMovedStatus) return;
  // A failed item is processed as well: the bar ends full after the last.
  ++FItemsDone;
  Update();
}

void TProgressBatchOutputer::SetRows(int32_t rows) {
  FRows = rows;
  Update();
}

void TProgressBatchOutputer::SetDest(const std::string& destName) {
  FDestName = destName;
  Update();
}

void TProgressBatchOutputer::Update() {
  if (FItemName.empty() || FDestName.empty()) return;
  FMonitor->Step(FItemsDone);
}

void TProgressBatchOutputer::Reset() {
  FMonitor->Reset();
  FMonitor->StartTick = GetTickCountMs();
  FItemName.clear();
  FDestName.clear();
  FItemsDone = 0;
  FRows = 0;
}

void TProgressBatchOutputer::SetItemCount(int32_t count) {
  FMonitor->SetMax(count);
  FItemCount = count;
  // The bar has its figures while the first item runs.
  FMonitor->Step(0);
}

void TProgressBatchOutputer::SetTotalRecords(int32_t count) {
  FMonitor->EndRun();
  FMonitor->AppendMessage("Total Records: " + std::to_string(count));
}

void TProgressBatchOutputer::Notify(const std::string& text) { FMonitor->SetNotify(text); }

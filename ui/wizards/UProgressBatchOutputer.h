#pragma once
// Counts the items of a many-file run on the run page's second progress
// bar: one step per item processed (failed ones too), with the unit word of
// the source set ("files"), elapsed and remaining time, and at the end the
// time the run took and the records of all items.
#include <cstdint>
#include <memory>
#include <string>

#include "core/UBatchOutputer.h"
#include "ui/wizards/UGUIProgressMonitor.h"

class TProgressBatchOutputer : public TBatchOutputer {
 public:
  TProgressBatchOutputer();
  ~TProgressBatchOutputer() override;

  // The monitor's controls, in this order; its unit word becomes
  // `itemsWord` and it shows every step.
  void SetControls(QProgressBar* bar, QLabel* message, QLabel* notify, QLabel* percent, const std::string& itemsWord);

  void SelectItem(const std::string& sourceName) override;
  // Every status, "Failed" too, counts the item as processed.
  void SetStatus(const std::string& status) override;
  void SetRows(int32_t rows) override;
  void SetDest(const std::string& destName) override;
  // The monitor cleared and its clock restarted; nothing counted.
  void Reset() override;
  // The bar's end; the figures show at once ("0 files / n files").
  void SetItemCount(int32_t count) override;
  // The run's end: the message loses its remaining time and gains
  // "Total Records: " + count.
  void SetTotalRecords(int32_t count) override;
  void Notify(const std::string& text) override;

  TGUIProgressMonitor& Monitor() { return *FMonitor; }
  int32_t ItemsDone() const { return FItemsDone; }
  int32_t ItemCount() const { return FItemCount; }
  int32_t Rows() const { return FRows; }

 private:
  // Steps the bar once an item has both its name and its destination.
  void Update();

  std::string FItemName;
  std::string FDestName;
  int32_t FItemsDone = 0;
  int32_t FRows = 0;
  int32_t FItemCount = 0;
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
};

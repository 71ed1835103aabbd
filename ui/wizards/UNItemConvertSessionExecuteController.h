#pragma once
// Runs a many-file session from the run page: as the one-item controller,
// plus a batch outputer that shows the result of each item (the grid
// outputer on a page with an item grid, else the progress outputer that
// counts items on the second bar).
#include <memory>

#include "core/UBatchOutputer.h"
#include "ui/wizards/UConvertSessionExecuteController.h"
#include "ui/wizards/UNItemConvertExecuteUIPackage.h"

class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
 public:
  ~TNItemConvertSessionExecuteController() override;
  // Creates the batch outputer over the page's parts and hands it to the
  // executor; then the one-item controls.
  void InitUI() override;
  // The grid outputer takes the item map's column layout as it is now (the
  // wizard may set it after the page was bound); then the run.
  void Execute() override;
  TBatchOutputer* BatchOutputer() const { return FBatchOutputer.get(); }

 private:
  std::unique_ptr<TBatchOutputer> FBatchOutputer;
  // What the executor calls: the batch outputer through the window thread.
  std::unique_ptr<TBatchOutputer> FRelayBatchOutputer;
};

// Registers the many-file run parts ("TNItemConvertExecuteUIPackage",
// "TNItemConvertSessionExecuteController") with the session object factory.
void RegisterNItemExecuteUIClasses();

/*
 * Connects the session executor to the display of per-item results. InitUI builds a grid or
 * progress outputer from the page's parts, wraps it in a relay and hands the relay to the
 * executor, so a result passes from executor to relay to outputer to control. The page must be
 * bound before InitUI, because HasGrid and the control pointers come from Bind.
 */
#include "ui/wizards/UNItemConvertSessionExecuteController.h"

#include "core/UConvertSessionObjectFactory.h"
#include "core/UConvertTypeOptions.h"
#include "ui/wizards/UGridBatchOutputer.h"
#include "ui/wizards/UProgressBatchOutputer.h"
#include "ui/wizards/URunViewRelays.h"

TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() {
  // The executor may outlive nothing it points at.
  FExecutor->SetBatchOutputer(nullptr);
  // The relay was built over the batch outputer, so it goes first.
  FRelayBatchOutputer.reset();
  FBatchOutputer.reset();
}

void TNItemConvertSessionExecuteController::InitUI() {
  auto& part = CheckedCast<TNItemConvertExecuteUIPackage>(*UIPart());
  // On a repeated InitUI the executor lets go of the old relay before it is destroyed, and the
  // relay is gone before the assignments below replace its outputer.
  FExecutor->SetBatchOutputer(nullptr);
  FRelayBatchOutputer.reset();
  if (part.HasGrid()) {
    auto grid = std::make_unique<TGridBatchOutputer>();
    TGridBatchOutputUIPackage& g = *part.GridBatchOutputPackage;
    // Without a layout the columns stay at -1 and nothing is written to the grid until Execute
    // supplies one.
    if (g.ColumnConfig) grid->SetColumns(*g.ColumnConfig);
    grid->SetGrid(g.grdTables);
    FBatchOutputer = std::move(grid);
  } else {
    auto progress = std::make_unique<TProgressBatchOutputer>();
    TProgressBatchOutputUIPackage& p = *part.ProgressBatchOutputPackage;
    const std::string sourceType =
        FSession && FSession->ConvertTypeOptions() ? FSession->ConvertTypeOptions()->SourceType : std::string();
    progress->SetControls(p.pbBatch, p.lblBatchMessage, p.lblBatchNotify, p.lblBatchPercent,
                          TConvertSessionObjectFactory::GetItemsText(sourceType));
    FBatchOutputer = std::move(progress);
  }
  FRelayBatchOutputer = std::make_unique<TRelayBatchOutputer>(Relay(), *FBatchOutputer);
  FExecutor->SetBatchOutputer(FRelayBatchOutputer.get());
  TConvertSessionExecuteController::InitUI();
}

void TNItemConvertSessionExecuteController::Execute() {
  auto* grid = dynamic_cast<TGridBatchOutputer*>(FBatchOutputer.get());
  auto* part = dynamic_cast<TNItemConvertExecuteUIPackage*>(UIPart());
  if (grid && part && part->GridBatchOutputPackage->ColumnConfig)
    grid->SetColumns(*part->GridBatchOutputPackage->ColumnConfig);
  TConvertSessionExecuteController::Execute();
  // Comes after the base run so that the last item step is flushed and its message shows the
  // elapsed time in place of the remaining time.
  if (auto* progress = dynamic_cast<TProgressBatchOutputer*>(FBatchOutputer.get())) progress->Monitor().EndRun();
}

void RegisterNItemExecuteUIClasses() {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("TNItemConvertExecuteUIPackage",
                     [](const TSessionObjectArgs&) { return std::make_unique<TNItemConvertExecuteUIPackage>(); });
  F::RegisterCreator("TNItemConvertSessionExecuteController", [](const TSessionObjectArgs&) {
    return std::make_unique<TNItemConvertSessionExecuteController>();
  });
}

#pragma once
// The file column of the "Map Items" page: one row per file of the folder.
#include "ui/framework/UNToNItemMapController.h"

class TFileItemMapSourceColumnView : public TItemMapSourceColumnView {
 public:
  // Runs InitColumn.
  explicit TFileItemMapSourceColumnView(TItemMapUIPackage& package);
  // The file column needs no preparation.
  void InitColumn() override {}
};

class TFileItemMapSourceColumnController : public TItemMapSourceColumnController {
 public:
  void InitUI() override;
  // The folder's files into the grid, one included row each.
  void SourceChanged() override { LoadSourceItems(); }
};

// Registers "TFileItemMapSourceColumnController".
void RegisterFileItemMapSourceColumnUIClasses();

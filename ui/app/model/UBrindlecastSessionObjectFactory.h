#pragma once
// The product's class registry: which session file extension means which
// import mode, where each mode keeps its recent sessions, which class serves
// each source and destination kind in each role, and which wizard page serves
// each (item type, page role).
//
// Window classes (pages, UI packages, controllers) are created through the
// creators the user interface registers; until it has, asking for one raises
// "Can not find class type: " + its qualified name. Pages get their text
// flavour ("Txt", "Csv", "Tsv") in TSessionObjectArgs::Type and, for the
// folder page, the file filters in TSessionObjectArgs::SetType.
#include <memory>
#include <string>

#include "core/UConvertSessionObjectFactory.h"

class TBrindlecastSessionObjectFactory : public TConvertSessionObjectFactory {
 public:
  // Fills the tables at once.
  TBrindlecastSessionObjectFactory();

  void RegisterFileExts() override;
  void RegisterSessionFileSettings() override;
  void RegisterForms() override {}
  void RegisterTypeClasses() override;
  std::unique_ptr<TObject> NewDlg(const std::string& itemType, const std::string& pageKind) override;
  std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions() override;
  std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions() override;
  std::unique_ptr<TObject> NewItemMapSourceColumnController(const std::string& sourceType) override;
  std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string& destType) override;
  std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string& destType) override;
  // Many-to-many: the generic answer; every other mode the MongoDB field map.
  std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions& options) override;

  // The one-file convert type ("File" + "To" + "MongoCollection").
  static std::string FileToCollectionType();
};

// Registers the Qt-free classes of the product by qualified name (folder
// choice, MongoDB destination and collections container) and the engine's
// and sources' classes they rely on. Start-up calls it once, before the
// application object is created.
void RegisterBrindlecastModelClasses();

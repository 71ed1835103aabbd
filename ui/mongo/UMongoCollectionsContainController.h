#pragma once
// The collection-list page of the many-files-into-many-collections import:
// the collections of the logged-on database (shown only) and the "Import
// Type" every file's collection gets, "Replace" or "Append".
#include <string>

#include "ui/framework/UGrid.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/framework/URadioGroup.h"
#include "ui/mongo/model/UMongoCollectionsContainOptions.h"

class TMongoDictionary;

class TMongoCollectionsContainUIPackage : public TPartUIPackage {
 public:
  // "grdCollectionList" and "rgConvertType", both required.
  void Bind(QWidget* page) override;
  TGrid* CollectionGrid = nullptr;
  TRadioGroup* LoadTypeGroup = nullptr;
};

class TMongoCollectionsContainView : public TDataConvertView {
 public:
  // Keeps the controls and lists the collections at once. No control event
  // is registered: the choice counts when the page is saved.
  explicit TMongoCollectionsContainView(TMongoCollectionsContainUIPackage& package);

  // One row per collection of the database, in the server's order. A server
  // failure shows the error box naming the database; the rows stay as they
  // were.
  void LoadCollectionGrid();
  // The caption of the chosen item; "" when none is chosen.
  std::string GetLoadType() const;
  // The item whose caption equals the text (letter case ignored); none when
  // no item does.
  void SetLoadType(const std::string& text);

  TRadioGroup* LoadTypeGroup;
  TGrid* CollectionGrid;

 private:
  TMongoDictionary* FDictionary = nullptr;  // not owned
};

class TMongoCollectionsContainController : public TDestSetContainController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  void LoadOptionsToView() override;
  void SaveViewToOptions() override;
  // The collections read again off the window's thread.
  bool RefreshOptions() override;

  TMongoCollectionsContainUIPackage* UIPackage = nullptr;
  TMongoCollectionsContainOptions* ContainOptions = nullptr;  // not owned
  TMongoCollectionsContainView* ContainView() const { return FContainView; }

 private:
  TMongoCollectionsContainView* FContainView = nullptr;
};

class TConvertSession;

// Before a windowed run that replaces collections: the collections that
// exist now (the container's list read again) and that the included items
// write into, each once, as the server names them; a "To Be Created" item
// counts when the collection named after its file exists. Empty for
// "Append" and for sessions of other destinations. A server failure shows
// the error box and answers false.
bool ExistingCollectionsToReplace(TConvertSession& session, TStringList& names);
// The collection names the container read last (empty for sessions of
// other destinations).
TStringList ContainerCollectionNames(TConvertSession& session);
// The question asked before such a run: "These existing collections will be
// dropped and replaced:" CR LF, one name per line, CR LF CR LF "Continue?".
std::string ReplaceQuestion(const TStringList& names);

// Registers the page's package and controller by qualified name.
void RegisterMongoCollectionsContainUIClasses();

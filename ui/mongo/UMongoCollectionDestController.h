#pragma once
// The destination page of one MongoDB collection: the collection box (the
// database's collections to pick from, or a new name typed), Append or
// Replace, and the controller that keeps them in the destination options,
// proposes the source's name and opens the query window on the written data.
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <string>

#include "ui/framework/UStepControllers.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"

class TMongoDictionary;

class TMongoCollectionDestUIPackage : public TPartUIPackage {
 public:
  QComboBox* CollectionBox = nullptr;  // "cbbDestCollection"
  QComboBox* LoadTypeBox = nullptr;    // "cbbLoadType"
  QLabel* RefusedLabel = nullptr;      // "lblCollectionRefused", may be absent
  void Bind(QWidget* page) override;
};

class TMongoCollectionDestView : public TDataConvertView {
 public:
  // How long typing must pause before the name counts as changed.
  static constexpr int TypingPauseMs = 300;

  explicit TMongoCollectionDestView(TMongoCollectionDestUIPackage& package);
  ~TMongoCollectionDestView() override;

  // The database's collections into the box's list (once, when the view is
  // made); a failure shows the error box and leaves the list empty.
  void LoadCollectionNames();
  std::string GetCollection() const;
  // A program write: no change is reported, and the name counts as the one
  // the box already had.
  void SetCollection(const std::string& name);
  std::string GetLoadType() const;
  // The item equal to the text (letter case ignored); none when no item is.
  void SetLoadType(const std::string& text);
  // SetCollection, then the change when the name is not empty.
  void ProposeCollection(const std::string& name);
  // A blank name: "Input collection name", the focus on the box; a name the
  // server refuses: the reason, the focus on the box.
  bool Validate() override;
  // Why the server refuses the box's name ("The collection name ... is
  // refused by the server: ..."), or empty.
  std::string RefusedText() const;
  // Shows RefusedText on the page, or hides it when there is none.
  void ShowRefused();
  // Reports a typed name at once (as Enter would).
  void CommitTyping();
  // The box's name counts as not reported yet: settled again, even
  // unchanged, it is reported (its collection was not read).
  void ForgetReported();

  TMongoCollectionDestUIPackage& Package;

 private:
  // The box's name changed for good: picked, typed and finished, or typing
  // paused. The same name as before changes nothing.
  void CollectionSettled();
  bool BoxEventsOn() const;

  TMongoDictionary* FDictionary = nullptr;  // not owned
  QTimer FTypingTimer;
  std::string FReported;
  QMetaObject::Connection FPicked, FFinished;
};

class TMongoCollectionDestController : public TDestController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  void InitUIForSubControllers() override;
  void LoadOptionsToView() override;
  void SaveViewToOptions() override;
  // Proposes the source's item name as the collection.
  void SourceChanged() override;
  // The query window on "db." + collection + ".find()", modally.
  void ViewData() override;

  TMongoCollectionDestView* DestView() const { return FDestView; }
  TMongoCollectionDestOptions* DestOptions() const { return FDest; }

 private:
  // The view's change: saved, the collection's fields read (a server failure
  // shows the error box and goes no further), then passed on.
  void DestViewChanged(QObject* sender);

  TMongoCollectionDestUIPackage* FPackage = nullptr;
  TMongoCollectionDestOptions* FDest = nullptr;
  TMongoCollectionDestView* FDestView = nullptr;
};

// Registers the destination page's classes and the collection field map's.
void RegisterMongoCollectionDestUIClasses();

#pragma once
// The MongoDB flavour of the field map: rows from the source's columns, the
// existing collection's fields as destination choices, and matching by name
// or, when the counts agree, by position. On the destination page the
// destination column is a pick list that also takes free text; in the Map
// Fields dialog a list of the choices only.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/UStringList.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"

using TGridCellEvent = std::function<void(QObject* sender, int column, const std::string& value)>;

class TMongoCollectionFieldMapView : public TFieldMapView {
 public:
  explicit TMongoCollectionFieldMapView(TFieldMapUIPackage& package);
  ~TMongoCollectionFieldMapView() override;

  TGridCellEvent OnIncludeChange;
  TGridCellEvent OnDestSelect;

  std::string GetDestField(int row) const override;
  void SetDestField(int row, const std::string& name) override;
  // The choice last picked in the destination column.
  std::string GetEditorDestField() const { return FEditorDest; }
  // The choices, without the first "_id" (any letter case).
  void SetDestFieldNames(const TStringList& names);
  const TStringList& DestFieldNames() const { return FChoices; }
  // The field a column of this name is matched to: the choice of that name
  // (letter case ignored; in free text the name itself, and any name when
  // there are no choices); empty when none.
  std::string MatchedDest(const std::string& name) const;
  // Whether the destination column takes free text.
  bool IsComboColumn() const;

 private:
  int ChoiceIndex(const std::string& name) const;
  TStringList FChoices;
  std::unordered_map<std::string, int> FChoiceIndex;  // folded name: first index (many choices only)
  std::string FEditorDest;
  QMetaObject::Connection FCellChanged;
};

class TMongoCollectionFieldMapController : public TFieldMapController {
 public:
  void InitUI() override;
  void SetDestOptions(TDestOptions* options) override;
  void InitFieldRows() override;
  void FillDestFields() override;
  void SourceChanged() override;
  void DestChanged() override;
  // A row per source column, included, each with its proposed field: by
  // name (trimmed), else by position when the counts agree, else (where the
  // field is free text) under the column's own name.
  std::vector<TFieldMapRow> ProposedRows() override;
  void DestSelected(QObject* sender, int column, const std::string& value);

  TMongoCollectionFieldMapView* MongoView() const { return FMongoView; }

 private:
  TMongoCollectionFieldMapView* FMongoView = nullptr;
  TMongoCollectionDestOptions* FMongoDest = nullptr;
};

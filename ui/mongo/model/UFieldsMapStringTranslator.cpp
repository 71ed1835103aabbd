/*
 * Converts between the fields-map text and a pair of source and destination options. Both
 * directions rely on position: item i stands for source column i, whether or not it is included.
 * Both pointers must be set before a call, as neither method checks them.
 */
#include "UFieldsMapStringTranslator.h"

std::string TFieldsMapStringTranslator::ToText() const {
  std::vector<TFieldsMapItem> items;
  const TStringList& columns = SourceOptions->ColumnNames;
  const std::vector<int32_t> positions = SourceOptions->SelectedPositions(columns.size());
  items.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    TFieldsMapItem item;
    item.Include = positions[i] >= 0;
    item.Source = columns[i];
    // An excluded column still gets an item, with an empty destination, so that later items keep
    // their column's index.
    if (item.Include) {
      item.Dest = DestOptions->GetFieldName(int32_t(i));
      item.Format = DestOptions->GetFieldFormat(int32_t(i));
      item.Flag = DestOptions->GetFieldFlag(int32_t(i));
    }
    items.push_back(std::move(item));
  }
  return FieldsMapToText(items);
}

void TFieldsMapStringTranslator::FromText(std::string_view text) {
  // Parsed before anything is cleared: a malformed text raises here and leaves both options as
  // they were.
  std::vector<TFieldsMapItem> items = FieldsMapFromText(text);
  SourceOptions->ClearSelectedColumns();
  DestOptions->ClearFields();
  // The stored map names the file's columns: a later file of the item finds
  // them by these names wherever they stand.
  SourceOptions->SourceFields.clear();
  SourceOptions->ExcludedSourceFields.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].Include) {
      SourceOptions->ExcludedSourceFields.push_back(items[i].Source);
      continue;
    }
    SourceOptions->SourceFields.push_back(items[i].Source);
    // The index counts excluded items too: with the second of three items excluded, columns 0 and
    // 2 are selected.
    SourceOptions->AddSelectedColumn(int32_t(i));
    TDestItemInfo info;
    info.Name = items[i].Dest;
    info.Format = items[i].Format;
    info.Flag = items[i].Flag;
    DestOptions->AddMappedField(info);
  }
}

/*
 * Round-trips the item names through one ini entry: ToCommaText joins them on saving and
 * FromCommaText splits them on loading. The key and the text form must stay the same in both
 * methods.
 */
#include "UFileItemMapSourceColumnOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "ui/mongo/model/UFieldsMapText.h"

void TFileItemMapSourceColumnOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "SelectedFiles", ToCommaText(GetItemNames()));
}

void TFileItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  SetItemNames(FromCommaText(ini.ReadListString(section, "SelectedFiles", "", IsCommaText)));
}

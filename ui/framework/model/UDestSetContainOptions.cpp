/*
 * Turns a source name into one without path separators: "a/b\c" gives "a_b_c".
 */
#include "ui/framework/model/UDestSetContainOptions.h"

std::string TDestSetContainOptions::GetItemName(const std::string& sourceName) const {
  std::string name = sourceName;
  for (char& c : name)
    if (c == '\\' || c == '/') c = '_';
  return name;
}

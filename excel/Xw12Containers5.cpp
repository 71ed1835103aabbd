/*
 * Finds comment authors by exact text, adding new ones, and tables by case-folded name, both by
 * linear search from the start.
 */
#include "excel/Xw12Containers5.h"

#include "core/UUnicodeCase.h"

int TXw12Comments::AddAuthor(std::string_view author) {
  for (size_t i = 0; i < Authors.size(); ++i)
    if (Authors[i] == author) return static_cast<int>(i);
  Authors.emplace_back(author);
  return static_cast<int>(Authors.size()) - 1;
}

int TXw12Tables::Find(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextFold(GetItems(i)->Name, name)) return i;
  return -1;
}

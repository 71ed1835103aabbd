/*
 * Looks up comments, tables and authors by linear search and fills in new image records. Each
 * search returns the first match, so list order decides between duplicates, and a miss gives
 * nullptr or -1, except that an unknown author is appended.
 */
#include "excel/model/Xw12Containers5.h"

#include "core/UUnicodeCase.h"

int TXw12Comments::AddAuthor(std::string_view author) {
  for (size_t i = 0; i < Authors.size(); ++i)
    if (Authors[i] == author) return static_cast<int>(i);
  // Appending leaves earlier indexes unchanged, so an AuthorId already stored in a comment still
  // names the same author.
  Authors.emplace_back(author);
  return static_cast<int>(Authors.size()) - 1;
}

TXw12Comment* TXw12Comments::Find(int32_t col, int32_t row) const {
  for (int i = 0; i < Count(); ++i) {
    TXw12Comment* c = GetItems(i);
    if (c->Col() == col && c->Row() == row) return c;
  }
  return nullptr;
}

TXw12Table::TXw12Table() : AutoFilter(std::make_unique<TXw12AutoFilter>()), QueryTable(NewXbdSimpleDOM()) {}

TXw12GraphicImage* TXw12GraphicImages::Add(std::string bytes, std::string_view extension, std::string_view rId,
                                           std::string_view sheetRId, std::string_view path) {
  TXw12GraphicImage* image = TXw12ObjectList::Add();
  image->Bytes = std::move(bytes);
  image->Extension = extension;
  image->RId = rId;
  image->SheetRId = sheetRId;
  image->Path = path;
  return image;
}

int TXw12Tables::Find(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextFold(GetItems(i)->Name, name)) return i;
  return -1;
}

#pragma once
// The XML and JSON files the tree page tests, the real flows and the
// screenshots read, written into a folder by this generator (no stored value
// holds a TAB).
#include <filesystem>

namespace treefixtures {

// catalog.xml      <catalog> with three <book> (title, author, year and a
//                  <price> of amount and currency), nothing else
// lines150.xml     150 lines: <rows>, 148 <row><n>i</n></row>, </rows>
// broken.xml       a <book> closed by </catalog>
// namespaced.xml   <rows> with a default namespace and xmlns:xsi, three
//                  <row> (id, name)
// products.xml     two <product>: sku, price with a currency attribute,
//                  weight with a unit attribute
// stamped.xml      <export created="..."> with two <item> (id)
// lines.json       six objects, one per line: id, name, tags {a, b}
// items.json       pretty-printed {"items":[{id, name, price {amount,
//                  currency}} x 3]}
// array.json       [ {id, city}, {id, city} ] over several lines
// broken.json      {"items": [1, 2,, }
// folder/part1.json, folder/part2.json   three objects per line each
//                  (ids 1-3 and 4-6), for a folder of files
void WriteAll(const std::filesystem::path& folder);

}  // namespace treefixtures

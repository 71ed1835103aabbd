/*
 * Generates the XML and JSON inputs for tree-shaped sources: nested, flat, namespaced, attributed
 * and deliberately malformed ones. WriteAll is the only entry point; it takes literals or the text
 * built by Catalog, Items and Lines, and writes each through Put, replacing files of the same
 * name. The content is fixed, so tests can rely on exact values and line counts.
 */
#include "TreeFixtures.h"

#include <fstream>
#include <string>

namespace treefixtures {

namespace {
void Put(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// These four arrays are parallel: one index gives one book, and the loops below run to 3, so a new
// entry needs all four arrays and both loops changed.
const char* const Titles[] = {"Dune", "Emma", "Ulysses"};
const char* const Authors[] = {"Herbert", "Austen", "Joyce"};
const char* const Years[] = {"1965", "1815", "1922"};
// Kept as text so that both formats show the same digits; Items writes them unquoted, so each must
// be a valid JSON number.
const char* const Amounts[] = {"9.5", "7.25", "12"};

std::string Catalog() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
  for (int i = 0; i < 3; ++i) {
    xml += "  <book>\n";
    xml += std::string("    <title>") + Titles[i] + "</title>\n";
    xml += std::string("    <author>") + Authors[i] + "</author>\n";
    xml += std::string("    <year>") + Years[i] + "</year>\n";
    xml += std::string("    <price>\n      <amount>") + Amounts[i] + "</amount>\n      <currency>EUR</currency>\n";
    xml += "    </price>\n  </book>\n";
  }
  return xml + "</catalog>\n";
}

std::string Items() {
  std::string json = "{\n  \"items\": [\n";
  for (int i = 0; i < 3; ++i) {
    json += "    {\n      \"id\": " + std::to_string(i + 1) + ",\n      \"name\": \"" + Titles[i] +
            "\",\n      \"price\": {\n        \"amount\": " + Amounts[i] +
            ",\n        \"currency\": \"EUR\"\n      }\n    }";
    // A comma follows every object but the last, since JSON allows no trailing comma.
    json += i < 2 ? ",\n" : "\n";
  }
  return json + "  ]\n}\n";
}

// Both ends are included: Lines(4, 6) gives ids 4, 5 and 6 with "a" at 40, 50 and 60. The objects
// have no enclosing array or commas, one complete object per line.
std::string Lines(int from, int to) {
  std::string json;
  for (int i = from; i <= to; ++i)
    json += "{\"id\": " + std::to_string(i) + ", \"name\": \"item " + std::to_string(i) + "\", \"tags\": {\"a\": " +
            std::to_string(i * 10) + ", \"b\": \"x\"}}\n";
  return json;
}
}  // namespace

void WriteAll(const std::filesystem::path& folder) {
  // Creates the target folder as well, as the parent of the nested one.
  std::filesystem::create_directories(folder / "folder");
  Put(folder / "catalog.xml", Catalog());
  std::string rows = "<rows>\n";
  // 148 rows plus the opening and closing tags make the 150 lines of the file's name.
  for (int i = 1; i <= 148; ++i) rows += "  <row><n>" + std::to_string(i) + "</n></row>\n";
  Put(folder / "lines150.xml", rows + "</rows>\n");
  Put(folder / "broken.xml", "<catalog>\n  <book>\n    <title>Dune</title>\n</catalog>\n");
  Put(folder / "namespaced.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rows xmlns=\"urn:example:export\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
      "  <row><id>1</id><name>Ann</name></row>\n  <row><id>2</id><name>Bob</name></row>\n"
      "  <row><id>3</id><name>Cy</name></row>\n</rows>\n");
  Put(folder / "products.xml",
      "<products>\n"
      "  <product><sku>P1</sku><price currency=\"EUR\">12.50</price><weight unit=\"kg\">1.2</weight></product>\n"
      "  <product><sku>P2</sku><price currency=\"USD\">3.10</price><weight unit=\"g\">800</weight></product>\n"
      "</products>\n");
  Put(folder / "stamped.xml",
      "<export created=\"2024-05-01\">\n  <item><id>1</id></item>\n  <item><id>2</id></item>\n</export>\n");
  Put(folder / "lines.json", Lines(1, 6));
  Put(folder / "items.json", Items());
  Put(folder / "array.json",
      "[\n  {\"id\": 1, \"city\": \"Oslo\"},\n  {\"id\": 2, \"city\": \"Rome\"}\n]\n");
  // Malformed twice over: a value is missing after the second comma, and the array is never
  // closed.
  Put(folder / "broken.json", "{\"items\": [1, 2,, }\n");
  // The two parts together hold the same six objects as lines.json, with ids running on from one
  // file to the next.
  Put(folder / "folder" / "part1.json", Lines(1, 3));
  Put(folder / "folder" / "part2.json", Lines(4, 6));
}

}  // namespace treefixtures

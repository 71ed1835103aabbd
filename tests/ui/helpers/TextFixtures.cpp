/*
 * Writes a fixed set of small delimited files whose separators, quoting, encoding and length
 * differ, each from a literal or a short loop, replacing files of the same name.
 */
#include "TextFixtures.h"

#include <fstream>

namespace textfixtures {

namespace {
void Put(const std::filesystem::path& file, const std::string& bytes) {
  // Binary mode keeps the bytes as given, which the UTF-16 file and the exact line ends need.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// UTF-8 to UTF-16 LE (the fixture's text is in the Basic Multilingual Plane).
std::string Utf16Le(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int len = 1;
    // Lead bytes from E0 take three bytes, those from C0 two. "Å" is C3 85: (03 << 6) | 05 = C5,
    // written as C5 00. Input must be complete, valid UTF-8, as following bytes are not checked.
    if (c >= 0xE0) {
      cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      len = 3;
    } else if (c >= 0xC0) {
      cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      len = 2;
    }
    out.push_back(static_cast<char>(cp & 0xFF));
    out.push_back(static_cast<char>(cp >> 8));
    i += size_t(len);
  }
  return out;
}
}  // namespace

void WriteAll(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  Put(folder / "semicolon.csv", "id;name;city\n1;Ann;Oslo\n2;Bob;Lima\n3;Cid;Pune\n");
  Put(folder / "quoted.csv", "\"id\",\"a;b\",\"c\"\n\"1\",\"2\",\"3\"\n\"4\",\"5\",\"6\"\n");
  Put(folder / "data.tsv", "id\tname\tscore\n1\tAnn\t5\n2\tBob\t7\n3\tCid\t9\n");
  Put(folder / "pipe.txt",
      "id|note|city\n\"1\"|\"first line\nsecond line\"|\"Oslo\"\n\"2\"|\"plain\"|\"Lima\"\n");
  Put(folder / "utf16.csv", Utf16Le("id,name\n1,Åse\n2,Øyvind\n"));
  Put(folder / "oneline.csv", "alpha,beta,gamma\n");
  Put(folder / "empty.csv", "");
  std::string lines = "n,square\n";
  // Stops at 199, so with the header the file has 200 lines, the last "199,39601".
  for (int i = 1; i < 200; ++i) lines += std::to_string(i) + "," + std::to_string(i * i) + "\n";
  Put(folder / "lines200.csv", lines);
}

}  // namespace textfixtures

#pragma once
// JSON files of the layouts the JSON source reads, made by code.
#include <string>
#include <vector>

namespace jsonfixtures {

// {"id":i,"name":"item i","tags":{"a":i,"b":"x"}} for i = first..first+n-1.
inline std::string ObjectLine(int i) {
  return "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) + "\",\"tags\":{\"a\":" +
         std::to_string(i) + ",\"b\":\"x\"}}";
}

inline std::string Lines(const std::vector<std::string>& lines, const std::string& brk = "\n") {
  std::string out;
  for (const std::string& line : lines) out += line + brk;
  return out;
}

// One object per line, after two "#" lines.
inline std::string OnePerLineWithHashes(int n) {
  std::vector<std::string> lines = {"# exported", "# by a tool"};
  for (int i = 1; i <= n; ++i) lines.push_back(ObjectLine(i));
  return Lines(lines);
}

// One object per line with comment lines and a blank line among the first
// lines, objects ending in "}," on some lines, and a blank line at the end.
inline std::string OnePerLineWithComments() {
  return Lines({"// first comment", ObjectLine(1) + ",", "", "/* between */", ObjectLine(2), "# hash comment",
                ObjectLine(3) + ",", "", ObjectLine(4), ""},
               "\r\n");
}

// Objects over several lines; object i has `extra[i]` more members, each on
// its own line, so objects differ in length.
inline std::string MultiLineObjects(const std::vector<int>& extra, const std::string& closing = "},") {
  std::vector<std::string> lines;
  for (size_t i = 0; i < extra.size(); ++i) {
    lines.push_back("{");
    lines.push_back("  \"id\": " + std::to_string(i + 1) + ",");
    lines.push_back("  \"inner\": {");
    lines.push_back("    \"k\": \"v" + std::to_string(i + 1) + "\"");
    lines.push_back("  },");
    for (int k = 0; k < extra[i]; ++k) lines.push_back("  \"m" + std::to_string(k) + "\": " + std::to_string(k) + ",");
    lines.push_back("  \"last\": true");
    lines.push_back(i + 1 == extra.size() ? "}" : closing);
  }
  return Lines(lines);
}

// A document whose root is an array of three objects, over several lines.
inline std::string ArrayDocument() {
  return "[\n  {\"id\": 1, \"name\": \"a\"},\n  {\"id\": 2, \"name\": \"b\"},\n  {\"id\": 3, \"name\": \"c\", "
         "\"extra\": 1}\n]\n";
}

// A nested document with arrays at several depths.
inline std::string NestedDocument() {
  return "{\n"
         "  \"status\": \"ok\",\n"
         "  \"data\": {\n"
         "    \"categories\": [\n"
         "      {\"name\": \"tools\", \"items\": [{\"sku\": \"t1\"}, {\"sku\": \"t2\"}]},\n"
         "      {\"name\": \"toys\", \"items\": []}\n"
         "    ],\n"
         "    \"total\": 2\n"
         "  },\n"
         "  \"users\": [{\"ID\": 1, \"id\": \"lower\", \"profile\": {\"age\": 30, \"city\": {\"zip\": \"1000\"}}},\n"
         "            {\"ID\": 2, \"id\": \"second\", \"profile\": {\"age\": 31, \"city\": {\"zip\": \"2000\"}}},\n"
         "            {\"ID\": 3, \"profile\": null}],\n"
         "  \"numbers\": [1, 2, 3]\n"
         "}\n";
}

// The array document wrapped in a JSONP callback.
inline std::string JsonpDocument(const std::string& callback = "data") {
  return callback + "(" + ArrayDocument() + ");\n";
}

}  // namespace jsonfixtures

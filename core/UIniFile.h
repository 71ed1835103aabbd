#pragma once
// INI files read and written by the rules every option model relies on:
// section and key names match without regard to letter case and the first
// match counts; blanks around a value are removed; a value enclosed in a
// matching pair of double or single quotes loses that pair; writing a key
// replaces an existing value in its place, else appends the key to its
// section, appending the section when missing. Every call reads the file
// anew; every write rewrites it through a temporary file (nothing is lost
// when the process dies mid-write). New files are UTF-8; files with a UTF-16
// byte-order mark are read and written back in UTF-16.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UObject.h"
#include "core/UStringList.h"

class TIniFile : public TObject {
 public:
  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
  const std::string& FileName() const { return FFileName; }

  // Values of any length are read whole. A missing key gives the default.
  virtual std::string ReadString(std::string_view section, std::string_view key,
                                 std::string_view def);
  // Decimal or "0x" hex; anything else gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def);
  // ReadInteger (default as 1/0) != 0.
  bool ReadBool(std::string_view section, std::string_view key, bool def);
  double ReadFloat(std::string_view section, std::string_view key, double def);

  // Raise EFCreateError when the file cannot be written, EInOutError (naming
  // the file, section and key) for a section, key or value holding a line break.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  // "1" / "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);

  bool SectionExists(std::string_view section);
  bool ValueExists(std::string_view section, std::string_view key);
  // Key names of the section, in file order (first occurrence of each).
  TStringList ReadSection(std::string_view section);
  TStringList ReadSections();
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

 private:
  std::string FFileName;
};

#pragma once
// INI files read and written by the rules every option model relies on:
// section and key names match without regard to letter case and the first
// match counts; blanks around a value are removed; a value enclosed in a
// matching pair of double or single quotes loses that pair; writing a key
// replaces an existing value in its place, else appends the key to its
// section, appending the section when missing. A value those rules would
// change (blanks around it; a quote at its start and the same quote at its
// end) is written inside one more pair of double quotes, so that it reads
// back as it was given. Every call reads the file
// anew; every write rewrites it whole through a temporary file beside it,
// synced and renamed into place (WriteFileAtomic): a write that fails leaves
// the file as it was. New files are UTF-8; files with a UTF-16
// byte-order mark are read and written back in UTF-16. A value holding a line
// break is written with escapes (IniValueText) and read back as it was.
// A session's keys are gathered by a TIniFileBatch and written in one step.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/UObject.h"
#include "core/UStringList.h"

// True when the INI rules would read the value otherwise than it stands:
// blanks or control characters at either end, or a double or single quote
// at its start and the same quote at its end.
bool IniValueNeedsEnclosing(std::string_view value);
// The text written for a value: the value, inside one more pair of double
// quotes when IniValueNeedsEnclosing; a value holding a line break as
// "TEXT", with "\\" "\r" "\n" "\t" "\xHH" escapes (never a line the
// writer made for a value without one).
std::string IniValueText(std::string_view value);

class TIniFile : public TObject {
 public:
  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
  const std::string& FileName() const { return FFileName; }

  // Values of any length are read whole. A missing key gives the default.
  virtual std::string ReadString(std::string_view section, std::string_view key,
                                 std::string_view def);
  // A value that holds a list (names joined by a separator, or a comma
  // list of quoted names). Older files hold such a list bare, quotes of its
  // first and last names included, where ReadString would take those
  // quotes for an enclosing pair. The value in the file is taken for an
  // enclosing pair only when what it encloses needed one (IniValueNeedsEnclosing)
  // and, with isListText, is a list of that kind; else it is the list
  // itself, only the blanks around it removed.
  std::string ReadListString(std::string_view section, std::string_view key, std::string_view def,
                             const std::function<bool(std::string_view)>& isListText = {});
  // Decimal or "0x" hex; anything else gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def);
  // ReadInteger (default as 1/0) != 0.
  bool ReadBool(std::string_view section, std::string_view key, bool def);
  double ReadFloat(std::string_view section, std::string_view key, double def);

  // Raise EFCreateError when the file cannot be written, EInOutError (naming
  // the file, section and key) for a section or key holding a line break.
  // A value ReadString would change is enclosed or escaped (IniValueText).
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

struct TIniBatchText;

// While it lives, every TIniFile on the file (by any spelling of its path,
// on this thread) reads and writes the file's text in memory, starting from
// the file as it is; Commit writes that text once, whole (WriteFileAtomic).
// A write that fails, or a batch left without Commit, leaves the file as it
// was.
struct TIniFileBatch {
  explicit TIniFileBatch(const std::string& fileName);
  ~TIniFileBatch();
  TIniFileBatch(const TIniFileBatch&) = delete;
  TIniFileBatch& operator=(const TIniFileBatch&) = delete;
  // Raises EFCreateError naming the file when it cannot be written.
  void Commit();

 private:
  void Close();
  std::string FFileName;
  std::unique_ptr<TIniBatchText> FText;
  bool FOpen = true;
};

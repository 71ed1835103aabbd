#pragma once
// The base of every reader of a source file, and the process-wide cache of
// file line counts.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UDataReader.h"

class TFileReader : public TDataReader {
 public:
  // Checks and stores the file and, when NeedCountLines, takes its line
  // count. Raises "Can not find file: " + name or "The file is empty: " +
  // name; the reader then keeps its previous file and count.
  void SetFileName(const std::string& fileName);
  // Describes the file in the debug log, once per file (path compared exactly).
  void LogFileInfo();

  // "From File: " + FileName.
  std::string GetDesc() override;
  // The file without its extension + "_bad" + ".csv" for ".txt", ".xls" and
  // ".xlsx" sources (case counts), else ".txt".
  std::string GetBadFileName() override;
  virtual bool NeedLogFilePreview();
  virtual bool NeedCountLines();

  const std::string& FileName() const { return FFileName; }
  int64_t LineCount() const { return FLineCount; }

 protected:
  int64_t FLineCount = 0;
  std::string FFileName;
};

// Why a value a record holds is not imported: no column takes its name.
inline constexpr std::string_view kNoColumnReason =
    "has no column (the columns come from the first record); its values are not imported.";

// The name of a column whose header holds none (a blank cell or field),
// at the 0-based index: "field" + its number from 1.
inline std::string UnnamedColumnName(size_t index) { return "field" + std::to_string(index + 1); }

// The line that says, once per name, what a record of a tree file (JSON,
// XML) holds that is not read as it stands: reader + ": row " + row + " of
// file \"" + file + "\" holds " + held + ", which " + why. Both tree readers
// word it so.
std::string HeldValueLine(std::string_view reader, int64_t row, std::string_view file, std::string_view held,
                          std::string_view why);

// Counts a file's lines once and again only when the file changes (its
// modification time in nanoseconds or its size). Keys are exact paths. A
// count that failed is returned as 0 and not kept.
class TFileLineCountCache {
 public:
  static int64_t GetLineCount(const std::string& fileName);
};

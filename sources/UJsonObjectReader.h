#pragma once
// Readers that hand out the text of one JSON object at a time from files of
// many objects, so that a file never has to be parsed whole.
#include <cstdint>
#include <memory>
#include <string>

#include "core/UObject.h"
#include "sources/UBlockTextReader.h"

class TJsonObjectReader : public TObject {
 public:
  ~TJsonObjectReader() override;

  // Back to the start of the file; no object is current.
  virtual void Reset();
  // The next object becomes current; false (and an empty CurrentText) when
  // the file holds no more.
  virtual bool ReadNext() = 0;
  // Another object follows the current one.
  virtual bool HasMore() = 0;
  // Object n (counted from 0) becomes current; false when the file has fewer.
  bool MoveTo(int32_t n);

  const std::string& FileName() const { return FFileName; }
  // The number of objects in the file (an upper bound for one per line:
  // lines minus the leading "#" lines).
  int32_t ObjectCount() const { return FObjectCount; }
  int32_t ObjectsRead() const { return FObjectsRead; }
  // Valid until the reader moves.
  std::string_view CurrentText() const { return FCurrentView; }
  // The file line (from 1) on which the current object starts.
  int64_t ObjectLine() const { return FObjectLine; }
  // Lines of the file read so far.
  int64_t LinesRead() const { return FBlockReader->LinesRead(); }

 protected:
  explicit TJsonObjectReader(const std::string& fileName);
  // Reads the next line into `line` (a view valid until the next read);
  // false at the end of the file.
  bool NextLine(std::string_view& line);

  std::string FFileName;
  int32_t FObjectCount = 0;
  int32_t FObjectsRead = 0;
  std::string FCurrentText;
  std::string_view FCurrentView;  // FCurrentText, or the block reader's line
  int64_t FObjectLine = 0;
  std::unique_ptr<TBlockTextReader> FBlockReader;
};

// One object per line. Blank lines and comment lines are skipped wherever
// they stand.
class TOneLineJsonObjectReader : public TJsonObjectReader {
 public:
  explicit TOneLineJsonObjectReader(const std::string& fileName);

  void Reset() override;
  bool ReadNext() override;
  bool HasMore() override;

  // Leading lines that start with "#".
  int32_t CommentLines() const { return FCommentLines; }

 private:
  void Init();

  int32_t FCommentLines = 0;
  std::string FPending;  // the next object's line, read ahead by HasMore
  int64_t FPendingLine = 0;
  bool FHasPending = false;
  bool FViewIsLine = false;  // CurrentText views the block reader's line
};

// Objects over several lines, each opened by a line "{" and closed by a line
// "}" or "}," that stands at the start of its line; indented braces belong
// to the object. Blank and comment lines between objects are skipped.
class TMultipleLineJsonObjectReader : public TJsonObjectReader {
 public:
  explicit TMultipleLineJsonObjectReader(const std::string& fileName);

  void Reset() override;
  bool ReadNext() override;
  bool HasMore() override;

  // Lines of the object read last (its opening line included).
  int32_t ObjectLines() const { return FObjectLines; }
  const std::string& PendingLine() const { return FPendingLine; }

 private:
  void Init();
  // Reads the next object into FCurrentText when `keepText`; false when none.
  bool ReadObject(bool keepText);
  // Skips blank and comment lines; the next other line is left in `line`.
  bool NextSignificantLine(std::string_view& line);

  int32_t FObjectLines = 0;
  std::string FPendingLine;
  int64_t FPendingLineNo = 0;
  bool FHasPending = false;
};

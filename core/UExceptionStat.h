#pragma once
// The error memory log of windowed runs (error messages of "Global", capped
// at 1,024 characters): its content decides whether the exception report
// opens after a conversion. It records program faults only: rows refused by
// the typing or the server and items that failed with a message the run
// shows (a missing file, a refused logon, a collection error) are outcomes
// of the user's data, logged with TLogger::DataError, which it passes by.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// The reason given when reading an input ran out of memory: the input is
// too large, which is its failure rather than the program's.
inline constexpr const char* NotEnoughMemoryText = "Not enough memory to read it.";

class TExceptionStat {
 public:
  static constexpr int32_t ErrorLogMaxChars = 1024;
  static void CreateErrorLog();
  static void FreeErrorLog();
  static bool HasErrors();
  static void ClearErrors();
  // When HasErrors: the exception report opens with the text, then ClearErrors.
  static void ReportIfErrors(std::string_view text);
  // The error log's text; empty when there is none.
  static std::string GetErrorText();
  // A fault of the program rather than an outcome of the user's data: any
  // exception that is not one of ours (the standard library's, an allocation
  // failure), and ours that only a fault raises (a bad cast, an index out of
  // a list).
  static bool IsProgramFault(const std::exception& e);
  // Logs text at error level on "Global": as a program fault or as a data
  // error, as IsProgramFault says of e.
  static void LogFailure(const std::exception& e, std::string_view text);
};

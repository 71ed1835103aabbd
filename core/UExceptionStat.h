#pragma once
// The error memory log of windowed runs (error messages of "Global", capped
// at 1,024 characters): its content decides whether the exception report
// opens after a conversion.
#include <cstdint>
#include <string>
#include <string_view>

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
};

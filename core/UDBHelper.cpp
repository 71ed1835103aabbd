/*
 * Default SQL text helpers, virtual so that a helper for one database can replace them.
 */
#include "core/UDBHelper.h"

#include "core/USysUtils.h"

std::string TDBHelper::QuoteString(std::string_view text) const {
  return StringReplaceAll(text, "'", "''");
}

std::string TDBHelper::GetParamRef(std::string_view name) const { return ":" + std::string(name); }

std::string TDBHelper::GetStringToDateFunction() const {
  // Reached only when a descendant answers true but inherits this method.
  if (NeedStringToDateFunction())
    throw Exception("Class: " + ClassName() + " Should implement GetStringToDateFunction");
  return {};
}

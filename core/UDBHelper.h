#pragma once
// Per-database helper for SQL sources and destinations, found by the
// provider's name. MongoDB needs none; the base keeps the core's extension
// point for a SQL back end.
#include <string>
#include <string_view>

#include "core/UObject.h"

class TDBHelper : public TObject {
 public:
  // The text with every "'" doubled, for a SQL string literal.
  virtual std::string QuoteString(std::string_view text) const;
  // ":" + name, a parameter reference.
  virtual std::string GetParamRef(std::string_view name) const;
  // Whether dates must be converted from text by a SQL function.
  virtual bool NeedStringToDateFunction() const { return false; }
  // Raises "Class: <name> Should implement GetStringToDateFunction" when the
  // helper needs one and does not provide it; empty text otherwise.
  virtual std::string GetStringToDateFunction() const;
  // The query that tests a connection; empty when the helper has none.
  virtual std::string GetTestQuery() const { return {}; }
  virtual std::string GetBlobTypeName() const { return "BLOB"; }
  virtual std::string GetClobTypeName() const { return "CLOB"; }
};

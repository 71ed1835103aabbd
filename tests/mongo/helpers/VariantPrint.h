/*
 * Prints a TVariant in googletest failure messages as its hexadecimal type code and value,
 * descending into arrays; googletest picks up PrintTo by overload.
 */
#pragma once
// Readable test output for values.
#include <ostream>

#include "core/UVariant.h"
#include "mongo/bsonTree.h"

inline void PrintTo(const TVariant& v, std::ostream* os) {
  char kind[8];
  std::snprintf(kind, sizeof kind, "%04X", v.VarType());
  *os << "<" << kind << ">";
  if (v.IsArray() && v.RawArray()) {
    *os << "[";
    for (size_t i = 0; i < v.RawArray()->Items.size(); ++i) {
      if (i) *os << ", ";
      PrintTo(v.RawArray()->Items[i], os);
    }
    *os << "]";
  } else if (v.IsRef()) {
    *os << (v.RawRef() ? "object" : "nil");
  } else if (v.IsByRef()) {
    *os << "byref";
  } else {
    // A value that cannot be turned into text must not break the failure report.
    try {
      *os << v.ToString();
    } catch (...) {
      *os << "?";
    }
  }
}

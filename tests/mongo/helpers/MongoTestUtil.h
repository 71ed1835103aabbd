#pragma once
// Small helpers shared by the MongoDB client tests.
#include <functional>
#include <string>
#include <string_view>

#include "core/UException.h"
#include "mongo/bsonUtils.h"

namespace mongotest {

// "EClassName: message" of what f raises, or "no error".
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no error";
}

// A document from JSON text.
inline IBSONDocumentPtr J(std::string_view text) { return JsonToBson(text); }

}  // namespace mongotest

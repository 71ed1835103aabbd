/*
 * Writes one registry text value and turns a failed key opening into ERegistryException.
 */
#include "core/URegUtil.h"

void WriteRegString(std::string_view key, std::string_view valueName, std::string_view text) {
  TRegistry registry;
  if (!registry.OpenKey(key, true))
    throw ERegistryException("Failed to set data for '" + std::string(valueName) + "'");
  registry.WriteString(valueName, text);
}

/*
 * Builds the writer's description and column count from its virtual members.
 */
#include "core/UDataWriter.h"

std::string TDataWriter::GetDescription() {
  return "DataWriter class " + ClassName() + "\r\n Desc: " + GetDesc();
}

int32_t TDataWriter::GetColumnCount() { return int32_t(Columns().size()); }

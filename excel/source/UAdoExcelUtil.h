#pragma once
// The rules of the OLE DB back end that do not need the provider: its
// connection string, which listed table names are sheets, and which sheets
// are left out.
#include <cstdint>
#include <string>

#include "core/UStringList.h"

// The ACE 12.0 string for ".xlsx", ".xlsb" and ".xlsm", the Jet 4.0 one for
// any other extension (compared without regard to case); the file name as
// given.
std::string BuildConnectionString(const std::string& fileName);
// From the last entry to the first: an entry ending with "$" or "$_" goes
// when the entry without its last character is also listed (without regard
// to case).
void FilterSheetNames(TStringList& sheets);
// Entry 0 goes when it has no rows. Any other entry stays with more than two
// rows; with two or fewer it goes unless it has more header columns than
// the first entry.
bool IsSheetDropped(int32_t index, int32_t rowCount, int32_t headerCount, int32_t firstHeaderCount);

#include "xbdDocXLSX.h"

#include "core/UStream.h"

TXBDDocXLSX::TXBDDocXLSX()
    : FRoot(std::make_unique<T__ROOT__>(this)),
      FReader(std::make_unique<TXBDReader>(&FErrors, FRoot.get())),
      FWriter(std::make_unique<TXbdWriteXML>()) {
  // Prefixed SpreadsheetML names read like unprefixed ones.
  FReader->AddOwnNamespace(kOwnNamespace);
}

TXBDDocXLSX::~TXBDDocXLSX() {
  // The reader refers to the root; it goes first.
  FReader.reset();
  FRoot.reset();
}

void TXBDDocXLSX::LoadFromStream(TStream& stream) { FReader->Parse(stream); }

// The workbook resets its defined names when they begin and tells
// OnDefinedNames when they have ended.
TXBDBase* TCT_Workbook::HandleElement(TXBDReader& reader) {
  if (reader.ElementName() == "definedNames") definedNames.Clear();
  return HandleElementGen(reader);
}

void TCT_Workbook::ChildEnded() {
  if (!definedNames.Present()) return;
  if (OnDefinedNames) OnDefinedNames(definedNames);
  definedNames.FFlags = 0;
}

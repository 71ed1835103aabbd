#pragma once
// The document of the SpreadsheetML binding: one per parsed part of a
// workbook package. It owns the error sink, the root object with the trees of
// every kind of part, and the reader that fills them.
#include <functional>
#include <memory>
#include <string_view>

#include "xbdParseXLSX.h"
#include "xbdRuntime.h"

class TStream;

class TXBDDocXLSX : public TXBDDocBase {
 public:
  TXBDDocXLSX();
  ~TXBDDocXLSX() override;

  // Parses one part into the tree. Errors of the XML reader end the parse; the
  // tree keeps what was read until then.
  void LoadFromStream(TStream& stream);

  // Called by every cols element when one of its col items ends.
  std::function<void(TCT_Col&)> OnCol;
  // Asked by a writer whether column items are there to write; never asked
  // while reading.
  std::function<void(int index, bool& assigned)> OnQueryCol;

  T__ROOT__& Root() { return *FRoot; }
  TXBDReader& Reader() { return *FReader; }
  TXbdWriteXML& Writer() { return *FWriter; }

  TCT_Stylesheet& Stylesheet() { return FRoot->styleSheet; }
  TCT_Table& Table() { return FRoot->table; }
  TCT_Workbook& Workbook() { return FRoot->workbook; }
  TCT_Chartsheet& Chartsheet() { return FRoot->chartsheet; }
  TCT_Worksheet& Worksheet() { return FRoot->worksheet; }

 private:
  std::unique_ptr<T__ROOT__> FRoot;
  std::unique_ptr<TXBDReader> FReader;
  std::unique_ptr<TXbdWriteXML> FWriter;
};

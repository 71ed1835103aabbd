#pragma once
// The documents of the two package vocabularies: relationships parts
// ("_rels/.rels" and "<folder>/_rels/<name>.rels") and the content-types part
// "[Content_Types].xml". Each owns its error sink, its root and the reader
// that fills it, and the writer that saves it. No error handler is installed: complaints about unknown
// elements or attributes are dropped and never stop a load. Elements written
// with a prefix bound to the package namespace read like unprefixed ones.
#include <memory>

#include "xbdParseContentType.h"
#include "xbdParseOPC.h"
#include "xbdRuntime.h"

class TStream;

class TXBDDocOPC : public TXBDDocBase {
 public:
  TXBDDocOPC();
  ~TXBDDocOPC() override;

  // Parses a relationships part; errors of the XML reader pass through.
  void LoadFromStream(TStream& stream);
  // Writes the document: the declaration, then the root's assigned children
  // with the kept document-element attributes.
  void SaveToStream(TStream& stream);

  xbdParseOPC::T__ROOT__& Root() { return *FRoot; }
  xbdParseOPC::TCT_Relationships& Relationships() { return FRoot->Relationships; }
  TXbdWriteXML& Writer() { return *FWriter; }

 private:
  std::unique_ptr<xbdParseOPC::T__ROOT__> FRoot;
  std::unique_ptr<TXBDReader> FReader;
  std::unique_ptr<TXbdWriteXML> FWriter;
};

class TXBDDocContentType : public TXBDDocBase {
 public:
  TXBDDocContentType();
  ~TXBDDocContentType() override;

  // Parses a content-types part; errors of the XML reader pass through.
  void LoadFromStream(TStream& stream);
  // Writes the document: the declaration, the lone Default and Override,
  // then Types, the first of them with the kept document-element attributes.
  void SaveToStream(TStream& stream);
  // Back to an empty document.
  void Clear();

  xbdParseContentType::T__ROOT__& Root() { return *FRoot; }
  xbdParseContentType::TCT_Types& Types() { return FRoot->Types; }
  TXbdWriteXML& Writer() { return *FWriter; }

 private:
  std::unique_ptr<xbdParseContentType::T__ROOT__> FRoot;
  std::unique_ptr<TXBDReader> FReader;
  std::unique_ptr<TXbdWriteXML> FWriter;
};

#include "xbdDocOPC.h"

#include "core/UStream.h"

TXBDDocOPC::TXBDDocOPC()
    : FRoot(std::make_unique<xbdParseOPC::T__ROOT__>(this)),
      FReader(std::make_unique<TXBDReader>(&FErrors, FRoot.get())) {
  FReader->AddOwnNamespace(xbdParseOPC::kOwnNamespace);
}

TXBDDocOPC::~TXBDDocOPC() {
  // The reader refers to the root; it goes first.
  FReader.reset();
  FRoot.reset();
}

void TXBDDocOPC::LoadFromStream(TStream& stream) { FReader->Parse(stream); }

TXBDDocContentType::TXBDDocContentType()
    : FRoot(std::make_unique<xbdParseContentType::T__ROOT__>(this)),
      FReader(std::make_unique<TXBDReader>(&FErrors, FRoot.get())) {
  FReader->AddOwnNamespace(xbdParseContentType::kOwnNamespace);
}

TXBDDocContentType::~TXBDDocContentType() {
  FReader.reset();
  FRoot.reset();
}

void TXBDDocContentType::LoadFromStream(TStream& stream) { FReader->Parse(stream); }

void TXBDDocContentType::Clear() {
  FReader.reset();
  FRoot = std::make_unique<xbdParseContentType::T__ROOT__>(this);
  FReader = std::make_unique<TXBDReader>(&FErrors, FRoot.get());
  FReader->AddOwnNamespace(xbdParseContentType::kOwnNamespace);
}

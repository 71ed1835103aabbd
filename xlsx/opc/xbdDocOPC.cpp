/*
 * Loads and saves the relationships and content-types documents through generated element trees.
 * Parsing fills the root through the reader, which holds a plain pointer to it, so a root must
 * outlive its reader. Saving walks the root's children in a fixed order with a new writer each
 * time.
 */
#include "xbdDocOPC.h"

#include "core/UStream.h"

namespace {

// Writes the part roots in order; the document element's kept attributes go
// on the first one written.
class TRootWriter {
 public:
  TRootWriter(TXbdWriteXML& writer, const TXbdTextList& attributes) : FWriter(writer), FAttributes(attributes) {}
  template <class T>
  void Write(T& child, std::string_view name) {
    // A child with none of the low three flag bits set is skipped without using up the attributes:
    // with Default and Override skipped, Types gets them.
    if ((child.FFlags & 7) == 0) return;
    if (!FDone) XbdWriteKeptAttributes(FAttributes, FWriter);
    FDone = true;
    child.Write(FWriter, name);
  }

 private:
  TXbdWriteXML& FWriter;
  const TXbdTextList& FAttributes;
  bool FDone = false;
};

}  // namespace

TXBDDocOPC::TXBDDocOPC()
    : FRoot(std::make_unique<xbdParseOPC::T__ROOT__>(this)),
      FReader(std::make_unique<TXBDReader>(&FErrors, FRoot.get())),
      FWriter(std::make_unique<TXbdWriteXML>()) {
  FReader->AddOwnNamespace(xbdParseOPC::kOwnNamespace);
}

TXBDDocOPC::~TXBDDocOPC() {
  // The reader refers to the root; it goes first.
  FReader.reset();
  FRoot.reset();
}

void TXBDDocOPC::LoadFromStream(TStream& stream) { FReader->Parse(stream); }

void TXBDDocOPC::SaveToStream(TStream& stream) {
  // A writer left in the middle of an earlier failed save starts afresh.
  FWriter = std::make_unique<TXbdWriteXML>();
  FWriter->BeginDocument(stream);
  // With nothing assigned, the output ends after what BeginDocument wrote, and kept attributes are
  // not written.
  if (FRoot->CountAssigned() == 0) return;
  TRootWriter root(*FWriter, FRoot->Attributes);
  root.Write(FRoot->Relationships, "Relationships");
  root.Write(FRoot->Relationship, "Relationship");
}

TXBDDocContentType::TXBDDocContentType()
    : FRoot(std::make_unique<xbdParseContentType::T__ROOT__>(this)),
      FReader(std::make_unique<TXBDReader>(&FErrors, FRoot.get())),
      FWriter(std::make_unique<TXbdWriteXML>()) {
  FReader->AddOwnNamespace(xbdParseContentType::kOwnNamespace);
}

TXBDDocContentType::~TXBDDocContentType() {
  FReader.reset();
  FRoot.reset();
}

void TXBDDocContentType::LoadFromStream(TStream& stream) { FReader->Parse(stream); }

void TXBDDocContentType::SaveToStream(TStream& stream) {
  FWriter = std::make_unique<TXbdWriteXML>();
  FWriter->BeginDocument(stream);
  if (FRoot->CountAssigned() == 0) return;
  TRootWriter root(*FWriter, FRoot->Attributes);
  root.Write(FRoot->Default, "Default");
  root.Write(FRoot->Override, "Override");
  root.Write(FRoot->Types, "Types");
}

// The old reader goes before the root it points to is replaced. The new reader needs the namespace
// registered again, and references obtained earlier from Root() or Types() dangle afterwards.
void TXBDDocContentType::Clear() {
  FReader.reset();
  FRoot = std::make_unique<xbdParseContentType::T__ROOT__>(this);
  FReader = std::make_unique<TXBDReader>(&FErrors, FRoot.get());
  FReader->AddOwnNamespace(xbdParseContentType::kOwnNamespace);
}

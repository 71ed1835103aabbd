// Arbitrary bytes as XML: loaded by the XML library, then the same bytes as
// a file read through TXmlReader, the records being the elements named like
// the root's first child element, every column of every row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/src/xml/SimpleXml.h"
#include "core/UException.h"
#include "sources/UXmlDocCache.h"
#include "sources/UXmlReader.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string dataItem;
  try {
    TSimpleXml doc;
    TxdStringStream stream(bytes);
    doc.LoadFromStream(stream, "fuzz.xml");
    if (TXmlNode* root = doc.Root()) {
      root->WriteToString();
      dataItem = "<" + std::string(root->Name()) + ">";
      if (root->ContainerCount() > 0 && root->GetContainers(0))
        dataItem += "|<" + std::string(root->GetContainers(0)->Name()) + ">";
    }
  } catch (const Exception&) {
  }
  if (size == 0) return 0;
  TXmlReader reader;
  try {
    reader.SetFileName(fuzzsupport::ScratchFile(bytes, "fuzz.xml"));
    reader.SetDataItem(dataItem);
    reader.SetSublevel(1 + data[size - 1] % 3);
    reader.Open();
    reader.GotoIndex(1);
    for (int32_t c = 0; c < reader.ColumnCount(); ++c) reader.ColumnName(c);
    for (int rows = 0; rows < 100000 && reader.HasNext(); ++rows) {
      for (int32_t c = 0; c < reader.ColumnCount(); ++c) reader.ColumnValue(c);
      reader.Next();
    }
    reader.Close();
  } catch (const Exception&) {
  }
  TXmlDocCache::Clear();
  return 0;
}

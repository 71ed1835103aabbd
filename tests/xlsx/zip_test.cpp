// The ZIP archive reader under XLSX packages, over the fixtures written by
// fixtures/make_xlsx_fixtures.py (and byte-level changes made here).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "XLSZipArchive.h"
#include "core/UStream.h"

namespace {

const std::string kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData></worksheet>";

std::string Fixture(const std::string& name) {
  return testsupport::ReadFile(testsupport::SourceDir() / "tests/xlsx/fixtures" / name);
}

uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
void Put16(std::string& s, size_t at, uint16_t v) { std::memcpy(s.data() + at, &v, 2); }
void Put32(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }
size_t EndRecord(const std::string& s) { return s.rfind(std::string("PK\x05\x06", 4)); }
size_t CentralRecord(const std::string& s) { return s.find(std::string("PK\x01\x02", 4)); }

// An opened package over bytes it keeps.
struct Package {
  explicit Package(std::string bytes) : Stream(std::move(bytes)) { Zip.OpenRead(Stream); }
  std::string ReadAll(const std::string& name, int64_t chunk = 4096) {
    std::unique_ptr<TStream> s = Zip.OpenFile(name);
    std::string out;
    std::vector<char> buf(static_cast<size_t>(chunk));
    for (;;) {
      const int64_t n = s->Read(buf.data(), chunk);
      if (n <= 0) break;
      out.append(buf.data(), static_cast<size_t>(n));
    }
    return out;
  }
  TMemoryStream Stream;
  TXLSZipArchiveIntfXLS Zip;
};

std::string ErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

std::string Cut(std::string s, size_t size) {
  s.resize(size);
  return s;
}

}  // namespace

TEST(ZipArchive, DirectoriesAndEntries) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> names;            // entries in order
    std::vector<std::pair<std::string, std::string>> reads;  // name -> content
  };
  const std::string descSig = Fixture("descriptor_sig.zip");
  const std::string descNoSig = Fixture("descriptor_nosig.zip");
  const std::string descStored = Fixture("descriptor_stored.zip");
  const std::vector<Case> cases = {
      {"comment of 100 bytes", Fixture("comment_100.zip"), {"[Content_Types].xml", "xl/worksheets/sheet1.xml"},
       {{"xl/worksheets/sheet1.xml", kSheet}}},
      {"comment of 2,000 bytes", Fixture("comment_2000.zip"), {"[Content_Types].xml", "xl/worksheets/sheet1.xml"},
       {{"XL/Worksheets/Sheet1.xml", kSheet}}},
      {"file of 10 bytes", Fixture("ten_bytes.bin"), {}, {}},
      {"text file", Fixture("plain_text.txt"), {}, {}},
      {"central directory cut off", Fixture("cut_directory.zip"), {"[Content_Types].xml", "xl/worksheets/sheet1.xml"},
       {{"xl/worksheets/sheet1.xml", kSheet}}},
      {"names differing in letter case: the first wins", Fixture("letter_case.zip"), {"Data.txt", "DATA.TXT"},
       {{"data.txt", "first"}, {"DATA.TXT", "first"}}},
      {"stored entry followed by other bytes", Fixture("stored.zip"), {"stored.txt", "next.txt"},
       {{"stored.txt", "0123456789"}, {"next.txt", std::string(100, 'x')}}},
      {"bit 3 with descriptor signature", descSig, {"a.xml", "b.txt"}, {{"a.xml", kSheet}, {"b.txt", "second entry"}}},
      {"bit 3 without descriptor signature", descNoSig, {"a.xml", "b.txt"},
       {{"a.xml", kSheet}, {"b.txt", "second entry"}}},
      {"bit 3 with signature, directory cut off", Cut(descSig, Get32(descSig, EndRecord(descSig) + 16)),
       {"a.xml", "b.txt"}, {{"a.xml", kSheet}, {"b.txt", "second entry"}}},
      {"bit 3 without signature, directory cut off", Cut(descNoSig, Get32(descNoSig, EndRecord(descNoSig) + 16)),
       {"a.xml", "b.txt"}, {{"a.xml", kSheet}, {"b.txt", "second entry"}}},
      {"stored entry with bit 3 ends the header scan", Cut(descStored, Get32(descStored, EndRecord(descStored) + 16)),
       {"a.txt"}, {{"a.txt", "first entry"}}},
      {"stored entry with bit 3 and a directory", descStored, {"a.txt", "b.txt", "c.txt"},
       {{"b.txt", "stored"}, {"c.txt", "third entry"}}},
      {"DOS date 0", Fixture("dos_date_0.zip"), {"a.txt"}, {{"a.txt", "dated nothing"}}},
      {"many entries", Fixture("many_entries.zip"), {}, {{"part49.xml", "<a>" + std::string(993, 'x') + "</a>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package p(c.bytes);
    if (!c.names.empty()) {
      ASSERT_EQ(p.Zip.Count(), static_cast<int>(c.names.size()));
      for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(p.Zip.Archive().GetItems(int(i)).Name(), c.names[i]);
    }
    for (const auto& [name, content] : c.reads) {
      EXPECT_EQ(p.ReadAll(name), content) << name;
      EXPECT_EQ(p.ReadAll(name, 7), content) << name;
    }
  }

  // Where the end record was found, and the entries' dates.
  Package p100(Fixture("comment_100.zip"));
  EXPECT_EQ(p100.Zip.Archive().EndOfCentralDirPos(), p100.Stream.GetSize() - 22 - 100);
  EXPECT_DOUBLE_EQ(p100.Zip.Archive().GetItems(0).DateTime(), EncodeDate(2024, 1, 1) + EncodeTime(13, 5, 8, 0));
  Package p2000(Fixture("comment_2000.zip"));
  EXPECT_EQ(p2000.Zip.Archive().EndOfCentralDirPos(), p2000.Stream.GetSize() - 22 - 2000);
  Package cut(Fixture("cut_directory.zip"));
  EXPECT_EQ(cut.Zip.Archive().EndOfCentralDirPos(), -1);
  EXPECT_EQ(cut.Zip.Archive().LocalHeaderCount(), 2);
  Package date0(Fixture("dos_date_0.zip"));
  EXPECT_EQ(date0.Zip.Archive().GetItems(0).DateTime(), 0.0);
  EXPECT_EQ(Package(Fixture("ten_bytes.bin")).Zip.Count(), 0);
}

TEST(ZipArchive, Failures) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string entry;  // empty: the failure comes from opening the archive
    std::string message;
  };
  const std::string base = Fixture("comment_100.zip");
  std::string entries64 = base;
  Put16(entries64, EndRecord(base) + 10, 0xFFFF);
  std::string offset64 = base;
  Put32(offset64, EndRecord(base) + 16, 0xFFFFFFFF);
  std::string locator = base;
  locator.insert(EndRecord(base), std::string("PK\x06\x07", 4) + std::string(16, '\0'));
  std::string badLocal = base;
  Put32(badLocal, CentralRecord(base) + 42, 1);
  std::string badDirectory = base;
  Put32(badDirectory, EndRecord(base) + 16, 0);
  std::string shortDirectory = base;
  Put16(shortDirectory, EndRecord(base) + 8, 1);  // fewer records than the total

  const std::vector<Case> cases = {
      {"no such entry in a text file", Fixture("plain_text.txt"), "[Content_Types].xml",
       "Can not find file [Content_Types].xml in ZIP"},
      {"no such entry in a file of 10 bytes", Fixture("ten_bytes.bin"), "[Content_Types].xml",
       "Can not find file [Content_Types].xml in ZIP"},
      {"method 9", Fixture("method_9.zip"), "a.txt", "ZIP file is not open"},
      {"encryption flag", Fixture("encrypted.zip"), "a.txt", "ZIP entry \"a.txt\" is encrypted"},
      {"wrong CRC", Fixture("bad_crc.zip"), "a.txt", "ZIP entry \"a.txt\" is damaged (CRC error)"},
      {"1 KiB declared, 10 MiB inside", Fixture("too_large.zip"), "bomb.xml",
       "ZIP entry \"bomb.xml\" is larger than its declared size"},
      {"data shorter than declared", Fixture("too_short.zip"), "short.txt",
       "ZIP entry \"short.txt\" is shorter than its declared size"},
      {"archive cut inside an entry's data", Cut(Fixture("stored.zip"), 45), "stored.txt",
       "ZIP entry \"stored.txt\" is shorter than its declared size"},
      {"ZIP64 sizes in a local header", Fixture("zip64.zip"), "", "ZIP64 archives are not supported"},
      {"ZIP64 entry count marker", entries64, "", "ZIP64 archives are not supported"},
      {"ZIP64 offset marker", offset64, "", "ZIP64 archives are not supported"},
      {"ZIP64 end locator", locator, "", "ZIP64 archives are not supported"},
      {"directory record pointing at no local header", badLocal, "", "Unknown zip file"},
      {"directory offset pointing at no directory", badDirectory, "", "File is not a valid ZIP file"},
      {"fewer directory records than entries", shortDirectory, "", "File is not a valid ZIP file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(c.bytes);
    TXLSZipArchiveIntfXLS zip;
    if (c.entry.empty()) {
      EXPECT_EQ(ErrorOf([&] { zip.OpenRead(stream); }), c.message);
      EXPECT_EQ(zip.Count(), 0);
      continue;
    }
    zip.OpenRead(stream);
    EXPECT_EQ(ErrorOf([&] {
                std::unique_ptr<TStream> s = zip.OpenFile(c.entry);
                char buf[4096];
                while (s->Read(buf, sizeof buf) > 0) {
                }
              }),
              c.message);
    // SaveToStream stops the same way, never loops.
    const int index = zip.IndexOf(c.entry);
    if (index >= 0) {
      TMemoryStream target;
      EXPECT_EQ(ErrorOf([&] { zip.Archive().GetItems(index).SaveToStream(target); }), c.message);
      EXPECT_LE(target.GetSize(), zip.Archive().GetItems(index).UncompressedSize());
    }
  }
}

TEST(ZipArchive, InflateLimitOverAllEntries) {
  Package p(Fixture("many_entries.zip"));
  p.Zip.Archive().SetInflateLimit(20000);
  const std::string message = "ZIP package exceeds the inflate limit of 20000 bytes";
  int read = 0;
  std::string error = ErrorOf([&] {
    for (int i = 0; i < p.Zip.Count(); ++i) {
      p.ReadAll(p.Zip.Archive().GetItems(i).Name());
      ++read;
    }
  });
  EXPECT_EQ(error, message);
  EXPECT_EQ(read, 20);
  // Every road counts: SaveToStream and a reopened entry too.
  TMemoryStream target;
  EXPECT_EQ(ErrorOf([&] { p.Zip.Archive().GetItems(0).SaveToStream(target); }), message);
  EXPECT_EQ(TXLSZipArchive::DefaultInflateLimit(), kXLSZipInflateLimit);
  EXPECT_EQ(Package(Fixture("many_entries.zip")).Zip.Archive().InflateLimit(), kXLSZipInflateLimit);
}

TEST(ZipArchive, EntryStreamsReadInterleaved) {
  for (const std::string& fixture : {std::string("comment_100.zip"), std::string("stored.zip")}) {
    SCOPED_TRACE(fixture);
    Package p(Fixture(fixture));
    const std::string nameA = p.Zip.Archive().GetItems(0).Name();
    const std::string nameB = p.Zip.Archive().GetItems(1).Name();
    const std::string wholeA = p.ReadAll(nameA), wholeB = p.ReadAll(nameB);
    std::unique_ptr<TStream> a = p.Zip.OpenFile(nameA);
    std::unique_ptr<TStream> b = p.Zip.OpenFile(nameB);
    std::unique_ptr<TStream> a2 = p.Zip.OpenFile(nameA);  // the same entry twice
    EXPECT_EQ(a->GetSize(), static_cast<int64_t>(wholeA.size()));
    std::string gotA, gotB, gotA2;
    char buf[7];
    for (bool more = true; more;) {
      more = false;
      for (auto [s, out] : {std::pair{a.get(), &gotA}, {b.get(), &gotB}, {a2.get(), &gotA2}}) {
        const int64_t n = s->Read(buf, sizeof buf);
        out->append(buf, static_cast<size_t>(n));
        more |= n > 0;
      }
    }
    EXPECT_EQ(gotA, wholeA);
    EXPECT_EQ(gotB, wholeB);
    EXPECT_EQ(gotA2, wholeA);
    // Seeking back reads the same bytes again.
    EXPECT_EQ(a->Seek(5, TSeekOrigin::soBeginning), 5);
    const int64_t n = a->Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, size_t(n)), wholeA.substr(5, 7));
    EXPECT_EQ(ErrorOf([&] { a->Write("x", 1); }), "Not implemented, write");
  }
}

TEST(ZipArchive, EntryObject) {
  Package p(Fixture("comment_100.zip"));
  TXLSZipFile& entry = p.Zip.Archive().GetItems(1);
  EXPECT_EQ(ErrorOf([&] {
              char c;
              entry.Read(&c, 1);
            }),
            "ZIP file is not open");
  entry.Open();
  std::string got(kSheet.size() + 10, '\0');
  EXPECT_EQ(entry.Read(got.data(), int64_t(got.size())), int64_t(kSheet.size()));
  got.resize(kSheet.size());
  EXPECT_EQ(got, kSheet);
  entry.CloseData();
  TMemoryStream saved;
  entry.SaveToStream(saved);
  EXPECT_EQ(saved.Data(), kSheet);
  EXPECT_FALSE(entry.Encrypted());
  EXPECT_FALSE(entry.Directory());
  EXPECT_EQ(entry.Method(), 8);
  p.Zip.Close();
  EXPECT_EQ(p.Zip.Count(), 0);
}

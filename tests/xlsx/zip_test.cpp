// The ZIP archive reader under XLSX packages, over the fixtures written by
// fixtures/make_xlsx_fixtures.py (and byte-level changes made here).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include <ctime>
#include <filesystem>
#include <random>

#include "TestSupport.h"
#include "XLSZipArchive.h"
#include "XLSZipArchiveLibZip.h"
#include "core/UStream.h"

namespace {

const std::string kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData></worksheet>";

std::string Fixture(const std::string& name) {
  return testsupport::ReadFile(testsupport::SourceDir() / "tests/xlsx/fixtures" / name);
}

// ZIP fields stand at any offset and are little-endian, so the bytes are copied with memcpy
// instead of read through a cast pointer. The value comes out right on a little-endian host. There
// is no range check: at + 4 must lie within the string.
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
void Put16(std::string& s, size_t at, uint16_t v) { std::memcpy(s.data() + at, &v, 2); }
void Put32(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }
// Searches from the back, because the end record closes the archive. It gives npos when there is
// none, and callers add field offsets to the result, so use it only on bytes that hold an end
// record.
size_t EndRecord(const std::string& s) { return s.rfind(std::string("PK\x05\x06", 4)); }
// Searches from the front and so gives the record of the first entry, provided the signature does
// not turn up earlier in entry data.
size_t CentralRecord(const std::string& s) { return s.find(std::string("PK\x01\x02", 4)); }

// An opened package over bytes it keeps.
struct Package {
  // Opening happens in the constructor, so an archive that is refused throws from here and no
  // Package exists afterwards.
  explicit Package(std::string bytes) : Stream(std::move(bytes)) { Zip.OpenRead(Stream); }
  // Opens a new stream on each call, so every call starts at the entry's first byte. An error
  // raised while reading passes through to the caller, and the bytes gathered so far are lost.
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
  // Declared before Zip, so it is built first and destroyed last. Zip reads from it for as long as
  // it is open, so the two must keep this order.
  TMemoryStream Stream;
  TXLSZipArchiveIntfXLS Zip;
};

// An empty result means that nothing was thrown, which is how the tests check for success. Only
// Exception is caught; any other type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Works on its own copy, so the caller's bytes stay whole. A size above the present length would
// pad with zero bytes instead of cutting.
std::string Cut(std::string s, size_t size) {
  s.resize(size);
  return s;
}

}  // namespace

TEST(ZipArchive, DirectoriesAndEntries) {
  struct Case {
    std::string name;
    std::string bytes;
    // Left empty, the count and the names are not checked for that case.
    std::vector<std::string> names;            // entries in order
    std::vector<std::pair<std::string, std::string>> reads;  // name -> content
  };
  // Kept in variables because each is used twice: whole, and cut where its own end record says the
  // directory starts.
  const std::string descSig = Fixture("descriptor_sig.zip");
  const std::string descNoSig = Fixture("descriptor_nosig.zip");
  const std::string descStored = Fixture("descriptor_stored.zip");
  // The field at offset 16 of the end record is the directory's offset. Cutting there removes both
  // directory and end record, so the reader has only the local headers to go by. With bit 3 set
  // the sizes follow the data; a stored entry has no end mark of its own, so the scan stops there
  // and lists a.txt alone.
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
      // An ASSERT, because the loop below would index past the entries if there were fewer than
      // expected.
      ASSERT_EQ(p.Zip.Count(), static_cast<int>(c.names.size()));
      for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(p.Zip.Archive().GetItems(int(i)).Name(), c.names[i]);
    }
    for (const auto& [name, content] : c.reads) {
      EXPECT_EQ(p.ReadAll(name), content) << name;
      // The second pass reads seven bytes at a time, so the stream must carry its state from call
      // to call: "0123456789" comes as seven bytes and then three.
      EXPECT_EQ(p.ReadAll(name, 7), content) << name;
    }
  }

  // Where the end record was found, and the entries' dates.
  Package p100(Fixture("comment_100.zip"));
  // An end record is 22 bytes plus its comment, so with a comment of 100 bytes it starts 122 bytes
  // before the end of the file.
  EXPECT_EQ(p100.Zip.Archive().EndOfCentralDirPos(), p100.Stream.GetSize() - 22 - 100);
  // DOS times count seconds in steps of two, so the even 8 comes back unchanged.
  EXPECT_DOUBLE_EQ(p100.Zip.Archive().GetItems(0).DateTime(), EncodeDate(2024, 1, 1) + EncodeTime(13, 5, 8, 0));
  Package p2000(Fixture("comment_2000.zip"));
  EXPECT_EQ(p2000.Zip.Archive().EndOfCentralDirPos(), p2000.Stream.GetSize() - 22 - 2000);
  Package cut(Fixture("cut_directory.zip"));
  // No end record is reported as -1; the two entries then come from the scan of local headers, as
  // the next count shows.
  EXPECT_EQ(cut.Zip.Archive().EndOfCentralDirPos(), -1);
  EXPECT_EQ(cut.Zip.Archive().LocalHeaderCount(), 2);
  Package date0(Fixture("dos_date_0.zip"));
  // A DOS date of 0 has month 0 and day 0, which is no calendar day. The reader gives 0.0 for it
  // instead of failing.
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
  // Offset 10 of the end record is the 16-bit total of entries. All bits set is the format's sign
  // that the real number stands in a ZIP64 record; the offset field patched below has the same
  // sign in 32 bits.
  Put16(entries64, EndRecord(base) + 10, 0xFFFF);
  std::string offset64 = base;
  Put32(offset64, EndRecord(base) + 16, 0xFFFFFFFF);
  // A ZIP64 end record and the locator that points at it, before the end
  // record.
  std::string locator = base;
  {
    // The record goes in where the end record stood, so this position becomes the record's own
    // offset, which the locator has to name.
    const size_t at = EndRecord(base);
    std::string record("PK\x06\x06", 4);
    // 4 + 52 makes the 56 bytes of a ZIP64 end record without extra data. The locator is 4 + 16 =
    // 20 bytes.
    record += std::string(52, '\0');
    std::string pointer("PK\x06\x07", 4);
    pointer += std::string(16, '\0');
    // The record's offset is an 8-byte field at 8; its upper half keeps the zeros from the line
    // above. The field at 16 is the number of disks.
    Put32(pointer, 8, static_cast<uint32_t>(at));
    Put32(pointer, 16, 1);
    // Record first, then locator, so that the locator ends exactly where the end record begins.
    // That is the place where a reader looks for it.
    locator.insert(at, record + pointer);
  }
  std::string badLocal = base;
  // Offset 42 of a directory record holds the position of the entry's local header. Position 1
  // lies inside the first header's signature, so no header is recognised there.
  Put32(badLocal, CentralRecord(base) + 42, 1);
  std::string badDirectory = base;
  // Sends the reader to the start of the file, where a local header stands instead of a directory
  // record.
  Put32(badDirectory, EndRecord(base) + 16, 0);
  std::string shortDirectory = base;
  Put16(shortDirectory, EndRecord(base) + 8, 1);  // fewer records than the total

  // Cases without an entry name must fail on opening; the others must open and fail when the entry
  // is opened or read. In the cut at 45 bytes, the 30-byte local header and the 10-byte name leave
  // at most five of the ten data bytes.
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
  // Opening the archive fails with the case's message, or reading its entry
  // to the end does.
  const auto expectFailure = [](TXLSZipArchiveIntf& zip, TStream& stream, const Case& c) {
    if (c.entry.empty()) {
      EXPECT_EQ(ErrorOf([&] { zip.OpenRead(stream); }), c.message);
      // A failed open must leave no half-read list of entries behind.
      EXPECT_EQ(zip.Count(), 0);
      return;
    }
    // Outside ErrorOf on purpose: in these cases the archive itself has to open, and an exception
    // here fails the test.
    zip.OpenRead(stream);
    EXPECT_EQ(ErrorOf([&] {
                // Opening and reading stand in one ErrorOf, so the message may come from either: a
                // missing name fails on opening, a wrong CRC only once the data has been read.
                std::unique_ptr<TStream> s = zip.OpenFile(c.entry);
                char buf[4096];
                while (s->Read(buf, sizeof buf) > 0) {
                }
              }),
              c.message);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(c.bytes);
    TXLSZipArchiveIntfXLS zip;
    expectFailure(zip, stream, c);
    if (c.entry.empty()) continue;
    // SaveToStream stops the same way, never loops.
    const int index = zip.IndexOf(c.entry);
    // The cases with a missing entry give a negative index and have nothing to save.
    if (index >= 0) {
      TMemoryStream target;
      EXPECT_EQ(ErrorOf([&] { zip.Archive().GetItems(index).SaveToStream(target); }), c.message);
      // Bytes may have been written before the error, but no more than the entry declares. For the
      // entry with 10 MiB inside, that bound is 1 KiB.
      EXPECT_LE(target.GetSize(), zip.Archive().GetItems(index).UncompressedSize());
    }
  }
  // The archive over libzip says the same; it does not read archives whose
  // directory is cut off.
  for (const Case& c : cases) {
    SCOPED_TRACE("libzip: " + c.name);
    if (c.name == "archive cut inside an entry's data") continue;
    TMemoryStream stream(c.bytes);
    TXLSZipArchiveIntfLibZip zip;
    expectFailure(zip, stream, c);
  }
}

TEST(ZipArchive, InflateLimitOverAllEntries) {
  Package p(Fixture("many_entries.zip"));
  // Each part holds 3 + 993 + 4 = 1000 bytes, so 20 entries use up the 20000 exactly. Reaching the
  // limit is allowed, and entry 21 is the one that fails.
  p.Zip.Archive().SetInflateLimit(20000);
  const std::string message = "ZIP package exceeds the inflate limit of 20000 bytes";
  int read = 0;
  std::string error = ErrorOf([&] {
    for (int i = 0; i < p.Zip.Count(); ++i) {
      p.ReadAll(p.Zip.Archive().GetItems(i).Name());
      // Counted after the whole entry was read, so the entry that fails is not included.
      ++read;
    }
  });
  EXPECT_EQ(error, message);
  EXPECT_EQ(read, 20);
  // Every road counts: SaveToStream and a reopened entry too.
  TMemoryStream target;
  // Entry 0 was inflated before, yet saving it counts again. The total belongs to the archive and
  // is already used up.
  EXPECT_EQ(ErrorOf([&] { p.Zip.Archive().GetItems(0).SaveToStream(target); }), message);
  EXPECT_EQ(TXLSZipArchive::DefaultInflateLimit(), kXLSZipInflateLimit);
  // The limit set on p above is its own; a new archive starts from the shared default.
  EXPECT_EQ(Package(Fixture("many_entries.zip")).Zip.Archive().InflateLimit(), kXLSZipInflateLimit);

  // The same over libzip, which takes the default limit when created.
  TXLSZipArchive::SetDefaultInflateLimit(20000);
  TXLSZipArchiveIntfLibZip lib;
  // The default is shared by all tests in the process, so it is put back at once. The object made
  // on the line before keeps the 20000 it took.
  TXLSZipArchive::SetDefaultInflateLimit(kXLSZipInflateLimit);
  TMemoryStream stream(Fixture("many_entries.zip"));
  lib.OpenRead(stream);
  read = 0;
  error = ErrorOf([&] {
    for (int i = 0; i < lib.Count(); ++i) {
      std::unique_ptr<TStream> s = lib.OpenFile(lib.Name(i));
      char buf[4096];
      while (s->Read(buf, sizeof buf) > 0) {
      }
      ++read;
    }
  });
  EXPECT_EQ(error, message);
  EXPECT_EQ(read, 20);
}

// Valid archives open and read whole however the caller takes them, over
// our reader and over libzip: a deflated entry whose compressed bytes are
// all taken before its last output is given, read in pieces of any size; a
// directory name holding a ZIP64 locator's signature where a locator would
// stand (our reader only); entry names written with backslashes, found by their "/" names.
TEST(ZipArchive, ValidArchivesHoweverRead) {
  const std::string deflated = Fixture("fidelity/deflated_4097.zip");
  std::string expected;
  while (expected.size() < 4097) expected += "abcdefgh";
  // The loop adds eight characters at a time and stops at 513 * 8 = 4104, so the text is cut back
  // to 4097. Its last character is the "a" that starts the 513th group.
  expected.resize(4097);
  struct TOpen {
    const char* name;
    // A factory rather than an object, since each piece size and each fixture below gets a new
    // archive.
    std::function<std::unique_ptr<TXLSZipArchiveIntf>()> make;
  };
  const TOpen kinds[] = {{"ours", [] { return std::make_unique<TXLSZipArchiveIntfXLS>(); }},
                         {"libzip", [] { return std::make_unique<TXLSZipArchiveIntfLibZip>(); }}};
  for (const TOpen& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // 1000 needs five reads with data, the last of 97 bytes; 4096 leaves a single byte for a
    // second read; 4097 fits exactly; 65536 asks for more than there is.
    for (int64_t piece : {1000, 4096, 4097, 65536}) {
      SCOPED_TRACE(piece);
      TMemoryStream stream(deflated);
      std::unique_ptr<TXLSZipArchiveIntf> zip = kind.make();
      zip->OpenRead(stream);
      std::unique_ptr<TStream> s = zip->OpenFile("e");
      std::string out;
      std::vector<char> buf(static_cast<size_t>(piece));
      // Keeps a false error at the end of the data apart from wrong content: out holds what was
      // read before an exception, and both are checked.
      std::string error = ErrorOf([&] {
        for (int64_t n; (n = s->Read(buf.data(), piece)) > 0;) out.append(buf.data(), static_cast<size_t>(n));
      });
      EXPECT_EQ(error, "");
      EXPECT_EQ(out, expected);
    }
    // libzip takes those bytes for a locator itself and refuses the archive;
    // the packages are read by our reader.
    if (std::string(kind.name) == "ours") {
      TMemoryStream stream(Fixture("fidelity/locator_in_name.zip"));
      std::unique_ptr<TXLSZipArchiveIntf> zip = kind.make();
      EXPECT_EQ(ErrorOf([&] { zip->OpenRead(stream); }), "");
      ASSERT_EQ(zip->Count(), 2);
      // The literal is split after \x07 because the letters a to f are hex digits and would
      // otherwise be taken into the escape. Signature and 16 letters make 20 bytes, the length of
      // a locator.
      std::unique_ptr<TStream> s = zip->OpenFile(std::string("nPK\x06\x07" "abcdefghijklmnop"));
      char buf[16];
      // The buffer is larger than the entry, so the result has to be the entry's real length of 6.
      ASSERT_EQ(s->Read(buf, sizeof buf), 6);
      EXPECT_EQ(std::string(buf, 6), "second");
    }
    {
      TMemoryStream stream(Fixture("fidelity/backslash_names.xlsx"));
      std::unique_ptr<TXLSZipArchiveIntf> zip = kind.make();
      zip->OpenRead(stream);
      // The last name has both another letter case and a backslash, so the lookup must even out
      // both in the name it is asked for.
      for (const char* name : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "_rels/.rels", "XL\\Workbook.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_GE(zip->IndexOf(name), 0);
        std::unique_ptr<TStream> s = zip->OpenFile(name);
        char buf[5];
        ASSERT_EQ(s->Read(buf, 5), 5);
        EXPECT_EQ(std::string(buf, 5), "<?xml");
      }
      // One letter short of a stored name: a lookup that accepted a beginning of a name would find
      // it.
      EXPECT_LT(zip->IndexOf("xl/workbook.xm"), 0);
    }
  }
}

TEST(ZipArchive, LibZipLooksUpAndReadsLikeOurs) {
  // Names in another letter case find the first entry; entries read whole,
  // in pieces, interleaved and after seeking back.
  TMemoryStream stream(Fixture("letter_case.zip"));
  TXLSZipArchiveIntfLibZip zip;
  zip.OpenRead(stream);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(zip.IndexOf("DaTa.TxT"), 0);
  EXPECT_EQ(ErrorOf([&] { zip.OpenFile("none.txt"); }), "Can not find file none.txt in ZIP");
  // The second entry has exactly this name, but the lookup ignores letter case and takes the first
  // match, so both streams read "first".
  std::unique_ptr<TStream> a = zip.OpenFile("DATA.TXT");
  std::unique_ptr<TStream> b = zip.OpenFile("data.txt");
  EXPECT_EQ(a->GetSize(), 5);
  char buf[16];
  EXPECT_EQ(a->Read(buf, 2), 2);
  // The two streams share one buffer. a puts "fi" at the front, b puts its whole "first" behind
  // it, and a then overwrites that with its own "rst". The front five bytes spell "first" only if
  // b did not move a's position.
  EXPECT_EQ(b->Read(buf + 2, 16), 5);
  EXPECT_EQ(std::string(buf + 2, 5), "first");
  EXPECT_EQ(a->Read(buf + 2, 16), 3);
  EXPECT_EQ(std::string(buf, 5), "first");
  // From position 1 of 5 four bytes remain, which gives "irst".
  EXPECT_EQ(a->Seek(1, TSeekOrigin::soBeginning), 1);
  EXPECT_EQ(a->Read(buf, 16), 4);
  EXPECT_EQ(std::string(buf, 4), "irst");
  EXPECT_EQ(ErrorOf([&] { a->Write("x", 1); }), "Not implemented, write");
  // Streams outliving their archive fail instead of reading freed memory.
  zip.Close();
  EXPECT_EQ(ErrorOf([&] { a->Read(buf, 1); }), "ZIP archive is closed");
}

TEST(ZipArchive, EntryStreamsReadInterleaved) {
  for (const std::string& fixture : {std::string("comment_100.zip"), std::string("stored.zip")}) {
    SCOPED_TRACE(fixture);
    Package p(Fixture(fixture));
    const std::string nameA = p.Zip.Archive().GetItems(0).Name();
    const std::string nameB = p.Zip.Archive().GetItems(1).Name();
    // Read alone first, as the measure for the mixed reading below.
    const std::string wholeA = p.ReadAll(nameA), wholeB = p.ReadAll(nameB);
    std::unique_ptr<TStream> a = p.Zip.OpenFile(nameA);
    std::unique_ptr<TStream> b = p.Zip.OpenFile(nameB);
    std::unique_ptr<TStream> a2 = p.Zip.OpenFile(nameA);  // the same entry twice
    EXPECT_EQ(a->GetSize(), static_cast<int64_t>(wholeA.size()));
    std::string gotA, gotB, gotA2;
    char buf[7];
    // Each round takes up to seven bytes from each of the three streams. The loop ends after a
    // round in which none gave data, so a short entry does not cut off the longer ones.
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
    // The stream had already reached its end, so seeking has to make it readable again. For the
    // ten bytes of stored.txt only "56789" is left after position 5, and substr stops there too.
    const int64_t n = a->Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, size_t(n)), wholeA.substr(5, 7));
    EXPECT_EQ(ErrorOf([&] { a->Write("x", 1); }), "Not implemented, write");
  }
}

TEST(ZipArchive, EntryObject) {
  Package p(Fixture("comment_100.zip"));
  TXLSZipFile& entry = p.Zip.Archive().GetItems(1);
  // An entry taken from the archive is not open yet, so Read fails until Open is called.
  EXPECT_EQ(ErrorOf([&] {
              char c;
              entry.Read(&c, 1);
            }),
            "ZIP file is not open");
  entry.Open();
  // Ten bytes more than the entry holds, so the returned count proves that reading stops at the
  // end of the data.
  std::string got(kSheet.size() + 10, '\0');
  EXPECT_EQ(entry.Read(got.data(), int64_t(got.size())), int64_t(kSheet.size()));
  got.resize(kSheet.size());
  EXPECT_EQ(got, kSheet);
  entry.CloseData();
  TMemoryStream saved;
  // Called after CloseData and without another Open: saving does its own opening and starts at the
  // first byte.
  entry.SaveToStream(saved);
  EXPECT_EQ(saved.Data(), kSheet);
  EXPECT_FALSE(entry.Encrypted());
  EXPECT_FALSE(entry.Directory());
  // 8 is the ZIP number for deflate; 0 would be stored.
  EXPECT_EQ(entry.Method(), 8);
  // Close empties the list of entries, so the reference entry is not used after this line.
  p.Zip.Close();
  EXPECT_EQ(p.Zip.Count(), 0);
}

// ---------------------------------------------------------------------------
// Writing, over both implementations of the interface.

namespace {

std::unique_ptr<TXLSZipArchiveIntf> NewZip(bool libzip) {
  if (libzip) return std::make_unique<TXLSZipArchiveIntfLibZip>();
  return std::make_unique<TXLSZipArchiveIntfXLS>();
}

void SetLimits(TXLSZipArchiveIntf& zip, const TXLSZipWriteLimits& limits) {
  // The limits are set through the concrete types: our implementation keeps them in its archive,
  // the libzip one takes them itself. A type that is neither is left as it is.
  if (auto* own = dynamic_cast<TXLSZipArchiveIntfXLS*>(&zip)) own->Archive().SetWriteLimits(limits);
  if (auto* lib = dynamic_cast<TXLSZipArchiveIntfLibZip*>(&zip)) lib->SetWriteLimits(limits);
}

const char* ImplName(bool libzip) { return libzip ? "libzip" : "own"; }

// Every entry of the archive read back, through either reader.
std::vector<std::pair<std::string, std::string>> ReadBack(const std::string& bytes, bool libzip) {
  TMemoryStream stream(bytes);
  std::unique_ptr<TXLSZipArchiveIntf> zip = NewZip(libzip);
  zip->OpenRead(stream);
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < zip->Count(); ++i) {
    // The casts are unchecked and hold because NewZip chose the type from the same flag.
    const std::string name = libzip ? static_cast<TXLSZipArchiveIntfLibZip&>(*zip).Name(i)
                                    : static_cast<TXLSZipArchiveIntfXLS&>(*zip).Archive().GetItems(i).Name();
    // Opened by name, and a lookup gives the first match, so content is right only for archives
    // whose names differ by more than letter case.
    std::unique_ptr<TStream> entry = zip->OpenFile(name);
    std::string content;
    char buf[65536];
    for (int64_t n; (n = entry->Read(buf, sizeof buf)) > 0;) content.append(buf, size_t(n));
    out.emplace_back(name, std::move(content));
  }
  zip->Close();
  return out;
}

// A local calendar time as a time value.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime work out whether daylight saving time applies on that day.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// A fixed local time, and the DOS date-time it must give.
struct FixedClock {
  FixedClock() {
    Time = LocalTime(2024, 3, 5, 14, 30, 20);
    // The upper half is the date: years since 1980, then 4 bits of month and 5 of day. The lower
    // half is the time: hours, then 6 bits of minutes and 5 of seconds halved, so 20 becomes 10.
    // Together this gives 0x586573CA.
    Dos = ((uint32_t((2024 - 1980) << 9) | (3 << 5) | 5) << 16) | uint32_t((14 << 11) | (30 << 5) | 10);
    // The clock is a shared default, so a FixedClock has to exist before the archives that should
    // use it. The lambda holds its own copy of the time and does not refer back to this object.
    TXLSZipArchive::SetDefaultClock([time = Time] { return time; });
  }
  // Takes the fixed time away again, or later tests would write with it.
  ~FixedClock() { TXLSZipArchive::SetDefaultClock({}); }
  std::time_t Time;
  uint32_t Dos;
};

// Where written archives go for the independent check (tests/xlsx/zip_check.py).
std::filesystem::path WrittenDir() {
  const std::filesystem::path dir = testsupport::BinaryDir() / "tests" / "zip_written";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(ZipWrite, RoundTripsOverBothImplementations) {
  const FixedClock clock;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(27);
  // 10 << 20 is 10 MiB. Random bytes hardly shrink, so the compressed data is large as well.
  std::string noise(10 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string text;
  for (int i = 0; i < 200; ++i) text += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) + "</v></c></row>";
  struct Entry {
    std::string path;   // as given to the writer
    std::string name;   // as stored
    std::string bytes;
  };
  // Path and stored name differ where the writer must change something: backslashes turn into "/",
  // while a drive, a server with its share, or a leading "/" is dropped. The last entry is there
  // for the UTF-8 flag checked below.
  const std::vector<Entry> entries = {
      {"empty.xml", "empty.xml", ""},
      {"xl/small.xml", "xl/small.xml", kSheet},
      {"xl/noise.bin", "xl/noise.bin", noise},
      {"xl\\worksheets\\sheet1.xml", "xl/worksheets/sheet1.xml", text},
      {"C:/x/y.xml", "x/y.xml", "y"},
      {"//server/share/a/b.xml", "a/b.xml", "b"},
      {"/app.xml", "app.xml", "app"},
      {"d\xC3\xA4t/\xC3\xBCn\xC3\xAF.xml", "d\xC3\xA4t/\xC3\xBCn\xC3\xAF.xml", "non-ASCII name"},
  };
  for (const bool libzip : {false, true}) {
    for (const bool streamed : {false, true}) {
      SCOPED_TRACE(std::string(ImplName(libzip)) + (streamed ? " CreateFile" : " AddFile"));
      TMemoryStream out;
      {
        std::unique_ptr<TXLSZipArchiveIntf> zip = NewZip(libzip);
        zip->OpenWrite(out);
        for (const Entry& e : entries) {
          if (streamed) {
            std::unique_ptr<TStream> s = zip->CreateFile(e.path);
            // In pieces, as a writer would.
            for (size_t at = 0; at < e.bytes.size(); at += 100000)
              s->WriteBuffer(e.bytes.data() + at, int64_t(std::min<size_t>(100000, e.bytes.size() - at)));
            // The stream is handed over, which finishes the entry. Until then the writer accepts
            // no other one.
            zip->CloseFile(std::move(s));
          } else {
            TMemoryStream source(e.bytes);
            source.SetPosition(int64_t(e.bytes.size()));  // AddFile starts from the beginning
            zip->AddFile(e.path, source);
          }
        }
        // Must come before out is read, since closing is what completes the archive.
        zip->Close();
      }
      testsupport::WriteFile(WrittenDir() / (std::string("table_") + ImplName(libzip) + (streamed ? "_streamed" : "_added") + ".zip"),
                             out.Data());
      // Both readers give back every entry, byte for byte, in order.
      for (const bool readLibzip : {false, true}) {
        SCOPED_TRACE(std::string("read by ") + ImplName(readLibzip));
        const auto got = ReadBack(out.Data(), readLibzip);
        ASSERT_EQ(got.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
          EXPECT_EQ(got[i].first, entries[i].name);
          // Compared inside EXPECT_TRUE so that a difference in the large entry prints its name
          // and not megabytes of bytes.
          EXPECT_TRUE(got[i].second == entries[i].bytes) << entries[i].name;
        }
      }
      // The headers as our reader sees them.
      TMemoryStream stream(out.Data());
      TXLSZipArchive archive;
      archive.LoadFromStream(stream);
      // Makes sure the entries come from a directory that was found, not from the scan of local
      // headers.
      ASSERT_GE(archive.EndOfCentralDirPos(), 0);
      for (size_t i = 0; i < entries.size(); ++i) {
        const TXLSZipFile& f = archive.GetItems(int(i));
        SCOPED_TRACE(f.Name());
        // An entry without data is stored, since deflating nothing would only add bytes. All
        // others are deflated, even the random one.
        EXPECT_EQ(f.Method(), entries[i].bytes.empty() ? 0 : 8);
        EXPECT_EQ(f.Crc32(), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entries[i].bytes.data()),
                                            uInt(entries[i].bytes.size()))));
        EXPECT_EQ(f.UncompressedSize(), int64_t(entries[i].bytes.size()));
        EXPECT_EQ(f.LocalFile().Header.DosDateTime, clock.Dos);
        // 0xC3 starts each non-ASCII letter used in the table. Bit 11, 0x0800, marks a name as
        // UTF-8, and it must agree in the local header and the directory.
        const bool ascii = entries[i].name.find('\xC3') == std::string::npos;
        EXPECT_EQ(f.LocalFile().Header.Flags & 0x0800, ascii ? 0 : 0x0800);
        EXPECT_EQ(f.CentralDir().Header.Flags & 0x0800, ascii ? 0 : 0x0800);
        if (!libzip) {
          // Exactly the header our writer makes.
          EXPECT_EQ(f.LocalFile().Header.VersionNeeded, 20);
          EXPECT_EQ(f.LocalFile().Header.Flags, ascii ? 0 : 0x0800);
          EXPECT_EQ(f.CentralDir().Header.VersionMadeBy, 20);
          EXPECT_EQ(f.CentralDir().Header.ExternalAttributes, 0x20u);
        }
      }
    }
  }
}

TEST(ZipWrite, DosDateTimes) {
  // Seconds are halved and rounded down, so 59 is stored as 29 and reads back as 58.
  const uint32_t dos = UnixTimeToDosDateTime(LocalTime(2024, 12, 31, 23, 59, 59));
  EXPECT_EQ(dos, (((2024u - 1980) << 9 | 12 << 5 | 31) << 16) | (23 << 11 | 59 << 5 | 29));
  EXPECT_DOUBLE_EQ(DosDateTimeToDateTime(dos), EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 58, 0));
  // Years before 1980 cannot be stored, so the value is held at 1 January 1980: year 0, month 1 at
  // bit 21 and day 1 at bit 16.
  EXPECT_EQ(UnixTimeToDosDateTime(0), (1u << 21 | 1u << 16));  // 1970: the earliest DOS date
  // The year has 7 bits, so 1980 + 127 = 2107 is the last one. Later times are held at its final
  // moment.
  EXPECT_DOUBLE_EQ(DosDateTimeToDateTime(UnixTimeToDosDateTime(LocalTime(2200, 12, 31, 23, 59, 59))),
                   EncodeDate(2107, 12, 31) + EncodeTime(23, 59, 58, 0));
}

TEST(ZipWrite, PathRulesAndFolders) {
  struct Case {
    const char* given;
    const char* normalized;
  };
  const Case cases[] = {
      {"a\\b\\c.xml", "a/b/c.xml"},        {"C:/x/y.xml", "x/y.xml"},
      {"C:\\x\\y.xml", "x/y.xml"},         {"//server/share/a/b.xml", "a/b.xml"},
      {"\\\\server\\share\\a.xml", "a.xml"}, {"xl/_rels/workbook.xml.rels", "xl/_rels/workbook.xml.rels"},
      {"//server", ""},
      // The rules hold at the start of a name only.
      {"abc////abc", "abc////abc"},          {"a/b//server/share/c.xml", "a/b//server/share/c.xml"},
      {"notes:/x.xml", "notes:/x.xml"},      {"x/C:/y.xml", "x/C:/y.xml"},
  };
  // Only a single letter before the colon counts as a drive, so "notes:" stays. "//server" has no
  // share and no file behind it, and nothing is left of it.
  for (const Case& c : cases) EXPECT_EQ(NormalizeZipPath(c.given), c.normalized) << c.given;
  EXPECT_EQ(ZipFolderOf("xl/worksheets/sheet1.xml"), "xl/worksheets/");
  // Without a dot in its last part a path is taken for a folder and given back whole. The dot in
  // "v1.2" does not count, because it stands before the last "/".
  EXPECT_EQ(ZipFolderOf("xl/worksheets"), "xl/worksheets");
  EXPECT_EQ(ZipFolderOf("v1.2/data"), "v1.2/data");
  EXPECT_EQ(ZipEntryPath("/a.xml"), "a.xml");
  EXPECT_EQ(ZipEntryPath("xl/a.xml"), "xl/a.xml");
  // Only a "/" in front of the name part is dropped.
  EXPECT_EQ(ZipEntryPath("/docProps/app.xml"), "/docProps/app.xml");
  // The "/" in front of the file name gives way to the folder's own, so only one stands between
  // them. Slashes already in the folder are kept as they are, as "xl//" shows.
  EXPECT_EQ(ZipEntryPathIn("xl/", "/a.xml"), "xl/a.xml");
  EXPECT_EQ(ZipEntryPathIn("", "/a.xml"), "a.xml");
  EXPECT_EQ(ZipEntryPathIn("xl//", "a.xml"), "xl//a.xml");

  // Without keep paths only the file name stays; no folder entries appear.
  TMemoryStream out;
  TXLSZipArchive archive;
  archive.OpenWrite(out);
  archive.SetKeepPaths(false);
  TMemoryStream source(std::string("abc"));
  archive.AddFromStream("xl/worksheets/sheet1.xml", source);
  archive.Close();
  EXPECT_EQ(ReadBack(out.Data(), false), (std::vector<std::pair<std::string, std::string>>{{"sheet1.xml", "abc"}}));
}

TEST(ZipWrite, Messages) {
  for (const bool libzip : {false, true}) {
    SCOPED_TRACE(ImplName(libzip));
    TMemoryStream out;
    std::unique_ptr<TXLSZipArchiveIntf> zip = NewZip(libzip);
    zip->OpenWrite(out);
    TMemoryStream a(std::string("a"));
    zip->AddFile("xl/a.xml", a);
    // Names are evened out before they are compared, and the comparison ignores letter case, so
    // this meets "xl/a.xml". The message shows the new name with "/" in place of the backslash.
    EXPECT_EQ(ErrorOf([&] { zip->AddFile("XL\\A.xml", a); }), "Duplicate file \"XL/A.xml\" in Zip");
    EXPECT_EQ(ErrorOf([&] { zip->CreateFileIn("xl", "a.xml"); }), "Duplicate file \"xl/a.xml\" in Zip");
    std::unique_ptr<TStream> first = zip->CreateFile("xl/b.xml");
    // One entry can be open for writing at a time. Both ways of adding are refused, and first can
    // still be used afterwards.
    EXPECT_EQ(ErrorOf([&] { zip->CreateFile("xl/c.xml"); }), "There is an active zip");
    EXPECT_EQ(ErrorOf([&] { zip->AddFile("xl/c.xml", a); }), "There is an active zip");
    // A stream that CreateFile did not make is refused, and the open entry stays open: first is
    // written and closed normally below.
    EXPECT_EQ(ErrorOf([&] { zip->CloseFile(std::make_unique<TMemoryStream>()); }), "Stream is not TCompressionStream");
    EXPECT_EQ(ErrorOf([&] { first->Read(nullptr, 1); }), "Not implemented, read");
    first->WriteBuffer("bb", 2);
    zip->CloseFile(std::move(first));
    // With server and share taken off, no name is left, and an entry must have one.
    EXPECT_EQ(ErrorOf([&] { zip->AddFile("//server/", a); }), "Invalid file name \"//server/\" in Zip");
    // A stream dropped without CloseFile leaves nothing behind.
    zip->CreateFile("xl/dropped.xml")->WriteBuffer("x", 1);
    zip->Close();
    // Read with the other implementation, so each writer is checked by a reader it shares no code
    // path with here.
    EXPECT_EQ(ReadBack(out.Data(), !libzip),
              (std::vector<std::pair<std::string, std::string>>{{"xl/a.xml", "a"}, {"xl/b.xml", "bb"}}));

    // Reading archives are not written into.
    TMemoryStream in(out.Data());
    // The same object can be opened again after Close, this time for reading.
    zip->OpenRead(in);
    EXPECT_EQ(ErrorOf([&] { zip->OpenFile("xl/a.xml")->Write("x", 1); }), "Not implemented, write");
    EXPECT_EQ(ErrorOf([&] { zip->AddFile("xl/z.xml", a); }), "ZIP archive is not open for writing");
    zip->Close();
  }
}

TEST(ZipWrite, NothingThatNeedsZip64) {
  const std::string zip64(kXLSZip64Message);
  const std::string kilobyte(1000, 'k');
  for (const bool libzip : {false, true}) {
    SCOPED_TRACE(ImplName(libzip));
    struct Case {
      const char* what;
      // The values are, in order, the most entries, the largest entry and the highest offset.
      // Small ones bring on the ZIP64 refusal without gigabytes of data.
      TXLSZipWriteLimits limits;
      // Must go past the limit while it runs, since only errors thrown inside it are checked.
      std::function<void(TXLSZipArchiveIntf&)> overflow;
      size_t kept;  // entries written before the overflow
    };
    // A limit of 2 entries refuses the third, and a limit of 999 bytes refuses an entry of 1000.
    // With offsets up to 5000 and entries of at least 1000 bytes, at least three fit, so 3 is a
    // lower bound there.
    const std::vector<Case> cases = {
        {"entries", {2, 0xFFFFFFFF, 0xFFFFFFFF},
         [&](TXLSZipArchiveIntf& z) {
           for (int i = 0; i < 3; ++i) {
             TMemoryStream s(kilobyte);
             z.AddFile("e" + std::to_string(i), s);
           }
         },
         2},
        {"entry size, whole", {100, 999, 0xFFFFFFFF},
         [&](TXLSZipArchiveIntf& z) {
           TMemoryStream s(kilobyte);
           z.AddFile("big", s);
         },
         0},
        {"entry size, streamed", {100, 999, 0xFFFFFFFF},
         [&](TXLSZipArchiveIntf& z) {
           // The size is not known in advance here, so the refusal may come while writing or on
           // closing; either counts.
           std::unique_ptr<TStream> s = z.CreateFile("big");
           s->WriteBuffer(kilobyte.data(), int64_t(kilobyte.size()));
           z.CloseFile(std::move(s));
         },
         0},
        {"entry size, after data was written", {100, 200000, 0xFFFFFFFF},
         [&](TXLSZipArchiveIntf& z) {
           TMemoryStream small(kilobyte);
           z.AddFile("small", small);
           std::mt19937 random(2);
           std::string chunk(100000, '\0');
           std::unique_ptr<TStream> s = z.CreateFile("big");
           // The chunks add up to 100000, 200000 and 300000 bytes, so the limit of 200000 is
           // passed by the third, after much of the entry has already gone out.
           for (int i = 0; i < 3; ++i) {
             for (char& c : chunk) c = static_cast<char>(random());
             s->WriteBuffer(chunk.data(), int64_t(chunk.size()));
           }
         },
         1},
        {"offsets", {100, 0xFFFFFFFF, 5000},
         [&](TXLSZipArchiveIntf& z) {
           // Random bytes do not shrink: every entry takes its kilobyte.
           std::mt19937 random(1);
           for (int i = 0; i < 10; ++i) {
             std::string bytes(1000, '\0');
             for (char& c : bytes) c = static_cast<char>(random());
             TMemoryStream s(bytes);
             z.AddFile("r" + std::to_string(i), s);
           }
         },
         3},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TMemoryStream out;
      std::unique_ptr<TXLSZipArchiveIntf> zip = NewZip(libzip);
      // Set before OpenWrite, so the limits hold from the first entry on.
      SetLimits(*zip, c.limits);
      zip->OpenWrite(out);
      EXPECT_EQ(ErrorOf([&] { c.overflow(*zip); }), zip64);
      // Closing has to work after the refusal, since it completes the archive for the entries that
      // were accepted.
      zip->Close();
      // What was written before stays a sound archive.
      if (!libzip && std::string(c.what) == "entry size, after data was written") {
        // Our writer had already sent compressed data of the refused entry to the output. Those
        // bytes stay in the file, but the directory does not list them, so readers find only
        // "small".
        EXPECT_GT(out.GetSize(), 150000);  // the dead bytes are there
        testsupport::WriteFile(WrittenDir() / (std::string("overflow_") + ImplName(libzip) + ".zip"), out.Data());
      }
      const auto got = ReadBack(out.Data(), false);
      // The exact count is asked of libzip for the cases that keep fewer than three entries;
      // everywhere else kept is the least number that must survive.
      if (libzip && c.kept < 3)
        EXPECT_EQ(got.size(), c.kept);
      else
        EXPECT_GE(got.size(), c.kept);
      // Both readers must list the same number of entries, whichever implementation wrote the
      // archive.
      EXPECT_EQ(ReadBack(out.Data(), true).size(), got.size());
    }
  }
}

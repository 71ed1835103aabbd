// Throughput of the XLSX layer's streaming XML reader on a generated
// worksheet: from memory, and from a deflated ZIP entry through the archive
// reader; beside a plain scan of the same bytes, a plain inflate of the
// entry, and Python's zipfile + expat reading the same package (what a user
// would script instead). Reports MB/s (of XML), CPU time, peak RSS and the
// reader's largest buffer. Each run is its own child process; every line is
// the best of several runs (wall and CPU time each at their minimum), so the
// figures hold on a shared machine, where the CPU figure is the steadier one.
//
//   xlsx_xml_bench [MB] [runs]      (default: 50 MB, 5 runs)
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "BenchSupport.h"
#include "XLSZipArchive.h"
#include "core/UStream.h"
#include "xbdReadXML.h"

namespace {

using benchsupport::CpuNow;

// The result that a run hands back from its child process, made of plain numbers only. The work
// passed to RunInChild leaves Ok and PeakKb alone; the Python run, which does not go through it,
// sets Ok by itself.
struct TChildResult {
  double Seconds = 0;
  double CpuSeconds = 0;
  int64_t Events = 0;
  int64_t MaxBuffer = 0;
  long PeakKb = 0;
  bool Ok = false;
};

// Appends whole rows until the text reaches targetBytes. The six cells of a row cover a shared
// string index, a decimal, a styled number, an inline string with an entity, a boolean and a
// formula. Row 3 holds 3, 21.03, 45003, "Name 3 &amp; Co", 1 and B3*2 with the value 42.
std::string GenerateSheet(int64_t targetBytes) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<dimension ref=\"A1:F999999\"/><sheetData>";
  xml.reserve(static_cast<size_t>(targetBytes) + 4096);
  char row[1024];
  for (int64_t r = 1; static_cast<int64_t>(xml.size()) < targetBytes; ++r) {
    const int n = std::snprintf(
        row, sizeof row,
        "<row r=\"%lld\" spans=\"1:6\"><c r=\"A%lld\" t=\"s\"><v>%lld</v></c><c r=\"B%lld\"><v>%lld.%02d</v></c>"
        "<c r=\"C%lld\" s=\"3\"><v>45%03d</v></c><c r=\"D%lld\" t=\"inlineStr\"><is><t>Name %lld &amp; Co</t></is></c>"
        "<c r=\"E%lld\" t=\"b\"><v>%d</v></c><c r=\"F%lld\"><f>B%lld*2</f><v>%lld</v></c></row>",
        (long long)r, (long long)r, (long long)(r % 5000), (long long)r, (long long)(r * 7 % 100000),
        int(r % 100), (long long)r, int(r % 1000), (long long)r, (long long)r, (long long)r, int(r & 1),
        (long long)r, (long long)r, (long long)(r * 14));
    xml.append(row, static_cast<size_t>(n));
  }
  xml += "</sheetData></worksheet>";
  return xml;
}

// Appends the bytes in the order the machine keeps them. ZIP fields are little-endian, so the
// archive comes out right on a little-endian host.
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A one-entry ZIP with the XML deflated (raw deflate, level 6).
std::string MakeZip(const std::string& xml, const std::string& name) {
  z_stream z{};
  // The negative window size asks zlib for raw deflate without its own header and checksum, which
  // is the form a ZIP entry holds.
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so the single deflate call with Z_FINISH below can
  // complete without a loop; the string is then cut to total_out.
  std::string packed(deflateBound(&z, static_cast<uLong>(xml.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
  // zlib counts input in a uInt and the ZIP headers below hold 32-bit sizes, so the XML has to
  // stay under 4 GB.
  z.avail_in = static_cast<uInt>(xml.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(xml.data()),
                                                   static_cast<uInt>(xml.size())));
  std::string zip;
  // The local file header: its signature, then the fields in the fixed order of the ZIP format,
  // with method 8 for deflate. Sizes and checksum are known already, so they stand here and no
  // data descriptor follows the entry.
  Put32(zip, 0x04034b50);
  Put16(zip, 20);
  Put16(zip, 0);
  Put16(zip, 8);
  Put32(zip, 0x58210000);
  Put32(zip, crc);
  Put32(zip, static_cast<uint32_t>(packed.size()));
  Put32(zip, static_cast<uint32_t>(xml.size()));
  Put16(zip, static_cast<uint16_t>(name.size()));
  Put16(zip, 0);
  zip += name;
  zip += packed;
  // Where the central directory starts, taken before its first byte is appended. The end record
  // needs this offset to lead a reader to the directory.
  const uint32_t cd = static_cast<uint32_t>(zip.size());
  Put32(zip, 0x02014b50);
  Put16(zip, 20);
  Put16(zip, 20);
  Put16(zip, 0);
  Put16(zip, 8);
  Put32(zip, 0x58210000);
  Put32(zip, crc);
  Put32(zip, static_cast<uint32_t>(packed.size()));
  Put32(zip, static_cast<uint32_t>(xml.size()));
  Put16(zip, static_cast<uint16_t>(name.size()));
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put32(zip, 0x20);
  // The offset of the local header is 0, because the only entry starts the archive.
  Put32(zip, 0);
  zip += name;
  // Has to be taken after the directory entry and its name, and before the end record is appended,
  // since it measures exactly that stretch.
  const uint32_t cdSize = static_cast<uint32_t>(zip.size()) - cd;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  // One entry on this disk and one in all; both have to match the single directory record above.
  Put16(zip, 1);
  Put16(zip, 1);
  Put32(zip, cdSize);
  Put32(zip, cd);
  Put16(zip, 0);
  return zip;
}

// Runs work (returning a TChildResult) several times, each in its own child
// process, and keeps the least wall time and the least CPU time; the largest
// peak RSS of the runs.
template <class F>
TChildResult Best(int runs, F work) {
  TChildResult best;
  for (int i = 0; i < runs; ++i) {
    const TChildResult r = work();
    // One failed run fails the whole line: its result goes back at once with Ok false, and the
    // earlier runs are dropped.
    if (!r.Ok) return r;
    // The first run is taken over whole, since the zeros of a fresh result would win every
    // minimum. Events stay those of the first run.
    if (i == 0) {
      best = r;
      continue;
    }
    // Wall and CPU time are minimised separately and may come from different runs. With 0.50/0.48
    // s and 0.47/0.49 s the result is 0.47 s wall and 0.48 s CPU.
    best.Seconds = std::min(best.Seconds, r.Seconds);
    best.CpuSeconds = std::min(best.CpuSeconds, r.CpuSeconds);
    best.PeakKb = std::max(best.PeakKb, r.PeakKb);
    best.MaxBuffer = std::max(best.MaxBuffer, r.MaxBuffer);
  }
  return best;
}

// Touches what a worksheet reader touches: the name hash of every element,
// the attributes of cells and rows, the text of values.
class TCountingReader : public TXbdReadXML {
 public:
  // Counts start tags and end tags alike, so an element adds two, as in the Python reference.
  int64_t Events = 0;
  int64_t Sum = 0;
  void BeginElement() override {
    ++Events;
    Sum += QNameHash();
    TXbdXMLAttributeList& a = Attributes();
    for (int i = 0; i < a.Count(); ++i) Sum += a.GetHashA(i) + static_cast<int64_t>(a.GetValues(i).size());
    if (HasText()) Sum += static_cast<int64_t>(Text().size());
  }
  void EndElement() override { ++Events; }
};

// The ZIP entry is written, opened and looked up by Python under this one name. It is placed
// between single quotes in the script, so it may not contain one.
const std::string kEntry = "xl/worksheets/sheet1.xml";

}  // namespace

int main(int argc, char** argv) {
  const int64_t mb = argc > 1 ? std::atoll(argv[1]) : 50;
  // At least one run is forced, because Best without a run answers a result whose Ok is false and
  // the line would read as failed.
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  const std::string xml = GenerateSheet(mb * 1000 * 1000);
  const std::string zip = MakeZip(xml, kEntry);
  const double xmlMb = static_cast<double>(xml.size()) / 1e6;
  // The process id in the name keeps two benchmarks running at once from writing into each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("xlsx_xml_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string zipPath = (dir / "sheet.xlsx").string();
  // The temporary stream closes at the end of the statement, so the package is complete before a
  // child opens it.
  std::ofstream(zipPath, std::ios::binary).write(zip.data(), static_cast<std::streamsize>(zip.size()));

  std::printf("worksheet XML %.1f MB, deflated entry %.1f MB; best of %d runs\n", xmlMb,
              static_cast<double>(zip.size()) / 1e6, runs);
  std::printf("%-28s %9s %10s %9s %10s %12s %12s %14s\n", "run", "wall s", "MB/s", "CPU s", "MB/CPU s",
              "peak RSS MB", "events", "max buffer KB");
  // Rates are XML megabytes per second in every line, also where deflated bytes are read, so the
  // lines compare directly. A run that sets no MaxBuffer shows "-".
  auto report = [&](const char* name, const TChildResult& r) {
    if (!r.Ok) {
      std::printf("%-28s failed\n", name);
      return;
    }
    std::printf("%-28s %9.3f %10.1f %9.3f %10.1f %12.1f %12lld %14s\n", name, r.Seconds, xmlMb / r.Seconds,
                r.CpuSeconds, xmlMb / r.CpuSeconds, r.PeakKb / 1024.0, static_cast<long long>(r.Events),
                r.MaxBuffer ? std::to_string(r.MaxBuffer / 1024).c_str() : "-");
  };
  // Joins the two layers: Best repeats, and each repetition starts a new child, so memory from one
  // run does not raise the peak of the next.
  auto run = [&](auto work) { return Best(runs, [&] { return benchsupport::RunInChild<TChildResult>(work); }); };

  report("scan for '<' (memory)", run([&] {
           TChildResult r;
           const double t0 = benchsupport::Now(), c0 = CpuNow();
           const char* p = xml.data();
           const char* end = p + xml.size();
           // memchr answers null when no further '<' exists, which ends the loop. After a hit p
           // steps one byte on, or the same '<' would be found again.
           while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p))))) {
             ++r.Events;
             ++p;
           }
           r.Seconds = benchsupport::Now() - t0;
           r.CpuSeconds = CpuNow() - c0;
           return r;
         }));
  report("TXbdReadXML (memory)", run([&] {
           TChildResult r;
           const double t0 = benchsupport::Now(), c0 = CpuNow();
           TMemoryViewStream stream(xml);
           TCountingReader reader;
           reader.Parse(stream);
           r.Seconds = benchsupport::Now() - t0;
           r.CpuSeconds = CpuNow() - c0;
           r.Events = reader.Events;
           r.MaxBuffer = static_cast<int64_t>(reader.MaxBufferSize());
           return r;
         }));
  report("inflate only (ZIP entry)", run([&] {
           TChildResult r;
           const double t0 = benchsupport::Now(), c0 = CpuNow();
           // File, archive and entry are declared in the order in which they depend on each other,
           // so they are destroyed in reverse and the file outlives its users.
           TFileStream file(zipPath, TFileStream::fmOpenRead);
           TXLSZipArchiveIntfXLS archive;
           archive.OpenRead(file);
           std::unique_ptr<TStream> entry = archive.OpenFile(kEntry);
           std::string buffer(32768, '\0');
           // Events holds inflated bytes in this run, not XML events, so its number in that column
           // should equal the size of the XML.
           for (int64_t n; (n = entry->Read(buffer.data(), 32768)) > 0;) r.Events += n;
           r.Seconds = benchsupport::Now() - t0;
           r.CpuSeconds = CpuNow() - c0;
           return r;
         }));
  report("inflate + TXbdReadXML", run([&] {
           TChildResult r;
           const double t0 = benchsupport::Now(), c0 = CpuNow();
           TFileStream file(zipPath, TFileStream::fmOpenRead);
           TXLSZipArchiveIntfXLS archive;
           archive.OpenRead(file);
           std::unique_ptr<TStream> entry = archive.OpenFile(kEntry);
           TCountingReader reader;
           // Parses straight from the entry stream: inflating and reading alternate, and the
           // inflated XML is not collected in a string first.
           reader.Parse(*entry);
           r.Seconds = benchsupport::Now() - t0;
           r.CpuSeconds = CpuNow() - c0;
           r.Events = reader.Events;
           r.MaxBuffer = static_cast<int64_t>(reader.MaxBufferSize());
           return r;
         }));
  // Reference: Python's zipfile + expat over the same package, streaming.
  {
    // The script measures itself, so interpreter start stays out of the times, and prints wall
    // time, CPU time and events on one line. The counter sits in a list because the handlers can
    // change a list element without a global declaration.
    const std::string script =
        "import sys, time, zipfile, xml.parsers.expat\n"
        "t0 = time.perf_counter(); c0 = time.process_time(); n = [0]\n"
        "def start(name, attrs): n[0] += 1\n"
        "def end(name): n[0] += 1\n"
        "p = xml.parsers.expat.ParserCreate(); p.StartElementHandler = start; p.EndElementHandler = end\n"
        "with zipfile.ZipFile(sys.argv[1]) as z, z.open('" + kEntry + "') as f:\n"
        "    p.ParseFile(f)\n"
        "print(time.perf_counter() - t0, time.process_time() - c0, n[0])\n";
    const std::string scriptPath = (dir / "ref.py").string();
    std::ofstream(scriptPath) << script;
    const std::string command = "python3 " + scriptPath + " " + zipPath;
    // Python is a process of its own already, so this run skips RunInChild. PeakKb is not measured
    // here and stays 0.
    report("python zipfile + expat", Best(runs, [&] {
             TChildResult r;
             if (FILE* pipe = popen(command.c_str(), "r")) {
               long long events = 0;
               // All three numbers have to arrive before the run counts as good; a missing
               // interpreter or a failed script leaves Ok false.
               if (std::fscanf(pipe, "%lf %lf %lld", &r.Seconds, &r.CpuSeconds, &events) == 3) {
                 r.Ok = true;
                 r.Events = events;
               }
               pclose(pipe);
             }
             return r;
           }));
  }
  std::filesystem::remove_all(dir);
  return 0;
}

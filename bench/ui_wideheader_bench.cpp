// A text file whose header holds very many fields (20,000 and 250,000, with
// two rows of data): the pages a user goes through, and the import's own
// work on such rows.
//   page:   the text page's choice of the file (detection, preview, sample),
//           then the target page's field map filled from it (rows, automatic
//           names, date formats), matched again for an existing collection
//           and saved into the options, through the real controllers on an
//           offscreen application;
//   import: the file read by the text reader and every row made into its
//           BSON document by the MongoDB row writer (no server).
// Each run is a child process. The reference is Python's csv.DictReader over
// the same file, what a user would script instead. The times of the two
// sizes should stand in the ratio of their fields (12.5), not its square.
//
//   ui_wideheader_bench [folder]
#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "mongo/UMongoWriter.h"
#include "mongo/bsonTree.h"
#include "sources/UTxtReader.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UUIPackage.h"
#include "ui/mongo/UMongoCollectionFieldMapController.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/source/UOpenTxtDlg.h"
#include "ui/source/UTxtSourceController.h"

using namespace benchsupport;

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double TextPage;  // seconds
  double MapFilled;
  double MapMatched;
  double MapSaved;
  double Import;
  int Columns;
  int Rows;
};

// Field i's name: the i-th word over 62 letters and digits, the shorter
// first, so that a quarter of a million names fit the page's sample.
std::string Name(int i) {
  static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  int length = 1;
  for (int count = 62; i >= count; count *= 62, ++length) i -= count;
  std::string word(size_t(length), 'a');
  for (int k = length - 1; k >= 0; --k, i /= 62) word[size_t(k)] = letters[size_t(i % 62)];
  return word;
}

void WriteWide(const std::string& file, int fields) {
  std::ofstream out(file, std::ios::binary);
  for (int i = 0; i < fields; ++i) out << (i ? "," : "") << Name(i);
  out << "\n";
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < fields; ++i) out << (i ? "," : "") << (i % 3 == 0 ? "2024-03-15" : std::to_string(i % 97));
    out << "\n";
  }
}

TResult Pages(const std::string& file) {
  int argc = 1;
  char name[] = "ui_wideheader_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication app(argc, argv);
  StartUIServices();
  TResult r{};
  TOpenTxtDlg page;
  page.SetTextKind("Csv");
  TTxtSourceUIPackage package;
  TTxtSourceOptions options;
  TTxtSourceController controller;
  package.Bind(&page);
  controller.SetOptions(&options);
  controller.Init(&package);
  controller.OnChange = [](QObject*) {};
  page.show();
  QApplication::processEvents();
  double start = benchsupport::Now();
  package.FileChoicePackage().DataFile->SetFileName(file);
  QApplication::processEvents();
  r.TextPage = benchsupport::Now() - start;
  r.Columns = int(options.ColumnNames.size());

  QWidget mapPage;
  auto* grid = new TGrid(&mapPage);
  grid->setObjectName("grdFields");
  grid->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 60},
                    {"clmFileData", "File Column", TGridColumnKind::Text, 150},
                    {"clmFieldName", "Collection Field", TGridColumnKind::PickList, 150},
                    {"clmDataFormat", "Date/Number Format", TGridColumnKind::PickList, 101},
                    {"clmNullIf", "NULLIF", TGridColumnKind::Text, 80}});
  (new QPushButton("Select All", &mapPage))->setObjectName("btnSelectAll");
  (new QPushButton("Select None", &mapPage))->setObjectName("btnSelectNone");
  TFieldMapUIPackage mapPackage;
  mapPackage.Bind(&mapPage);
  TMongoCollectionDestOptions dest;
  TMongoCollectionFieldMapController map;
  map.SetSourceOptions(&options);
  map.SetDestOptions(&dest);
  map.Init(&mapPackage);
  map.OnChange = [](QObject*) {};
  start = benchsupport::Now();
  map.SourceChanged();
  QApplication::processEvents();
  r.MapFilled = benchsupport::Now() - start;
  // An existing collection holding every field.
  dest.ExistingFieldNames = options.ColumnNames;
  start = benchsupport::Now();
  map.DestChanged();
  QApplication::processEvents();
  r.MapMatched = benchsupport::Now() - start;
  start = benchsupport::Now();
  map.SaveViewToOptions();
  r.MapSaved = benchsupport::Now() - start;
  r.Rows = dest.GetFieldCount();
  return r;
}

TResult Import(const std::string& file) {
  TResult r{};
  const double start = benchsupport::Now();
  TTxtReader reader;
  reader.SetEncodingName("UTF-8");
  reader.SetDelimiter(U',');
  reader.SetQuoteChar(U'"');
  reader.SetHasHeader(true);
  reader.SetFileName(file);
  reader.Open();
  TStringList names;
  for (int32_t c = 0; c < reader.ColumnCount(); ++c) names.push_back(reader.ColumnName(c));
  TMongoWriter writer;
  writer.SetFieldNames(names);
  writer.BeforeWork();
  std::string bytes;
  for (reader.GotoIndex(1); reader.HasNext(); reader.Next()) {
    writer.BeginRecord();
    for (int32_t c = 0; c < int32_t(names.size()); ++c) writer.SetValue(c, reader.ColumnValue(c));
    bytes.clear();
    writer.RowDocument()->Save(bytes, false);
    ++r.Rows;
  }
  reader.Close();
  r.Import = benchsupport::Now() - start;
  r.Columns = int(names.size());
  return r;
}

TResult Reference(const std::string& file) {
  TResult r{};
  const double start = benchsupport::Now();
  const std::string cmd =
      "python3 -c \"import csv,sys; csv.field_size_limit(1<<30); rows=[dict(x) for x in csv.DictReader(open(sys.argv[1]))]\" '" +
      file + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("reference failed");
  r.Import = benchsupport::Now() - start;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path dir =
      (argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path()) / "brindlecast-wide";
  std::filesystem::create_directories(dir);
  int failures = 0;
  std::printf("%-8s %-20s %9s %9s %9s %9s %9s %9s %8s\n", "fields", "run", "text pg", "map fill", "map match",
              "map save", "import", "peak MiB", "columns");
  for (int fields : {20000, 250000}) {
    const std::string file = (dir / ("wide-" + std::to_string(fields) + ".csv")).string();
    WriteWide(file, fields);
    TResult page{}, import{};
    for (int i = 0; i < 3; ++i) {
      const TResult p = RunInChild<TResult>([&] { return Pages(file); });
      const TResult m = RunInChild<TResult>([&] { return Import(file); });
      if (!p.Ok || !m.Ok) {
        ++failures;
        break;
      }
      if (i == 0 || p.MapFilled + p.MapMatched + p.TextPage < page.MapFilled + page.MapMatched + page.TextPage) page = p;
      if (i == 0 || m.Import < import.Import) import = m;
    }
    std::printf("%-8d %-20s %9.3f %9.3f %9.3f %9.3f %9s %9.0f %8d\n", fields, "pages", page.TextPage,
                page.MapFilled, page.MapMatched, page.MapSaved, "", page.PeakKb / 1024.0, page.Rows);
    std::printf("%-8d %-20s %9s %9s %9s %9s %9.3f %9.0f %8d\n", fields, "read + BSON rows", "", "", "", "",
                import.Import, import.PeakKb / 1024.0, import.Columns);
    const TResult ref = RunInChild<TResult>([&] { return Reference(file); });
    if (!ref.Ok) ++failures;
    std::printf("%-8d %-20s %9s %9s %9s %9s %9.3f\n", fields, "python DictReader", "", "", "", "", ref.Import);
  }
  std::filesystem::remove_all(dir);
  return failures ? 1 : 0;
}

// A one-file session run end to end (session, convert item, converter, text
// reader) into a writer that only counts, side by side with the bare text
// reader reading the same values: the session adds its per-item work only.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UFileSourceOptions.h"
#include "core/UOutputer.h"
#include "core/URttiUtil.h"
#include "sources/UTxtReader.h"
#include "ui/framework/model/USessionModelClasses.h"

namespace {

constexpr int Rows = 1000000;

class TBenchSourceOptions : public TFileSourceOptions {
 public:
  std::unique_ptr<TDataReader> CreateDataReader() override { return std::make_unique<TTxtReader>(); }
  void ConfigDataReader() override {
    auto* reader = static_cast<TTxtReader*>(SourceReader());
    reader->SetEncodingName("UTF-8");
    reader->SetDelimiter(U',');
    reader->SetQuoteChar(U'"');
    reader->SetHasHeader(true);
    reader->SetFileName(SourceFile);
  }
};

class TCountingWriter : public TDataWriter {
 public:
  size_t Bytes = 0, Records = 0;
  const TStringList& Columns() override { return FFields; }
  void InitBySourceTableStruct(TTableStruct& t) override { FFields = t.FieldNames; }
  void SetValue(int32_t, std::string_view value) override { Bytes += value.size(); }
  void Write() override { ++Records; }

 private:
  TStringList FFields;
};

class TBenchDestOptions : public TDestOptions {
 public:
  std::unique_ptr<TDataWriter> CreateDataWriter() override { return std::make_unique<TCountingWriter>(); }
  std::string GetDestDesc() const override { return "counting"; }
};

class TBenchFactory : public TConvertSessionObjectFactory {
 public:
  void RegisterFileExts() override { RegisterFileExt(".mlf", "FileToMongoCollection"); }
  void RegisterSessionFileSettings() override {}
  void RegisterForms() override {}
  void RegisterTypeClasses() override {
    RegisterSourceTypeClass("Txt", "SourceOptions", "BenchSourceOptions");
    RegisterDestTypeClass("MongoCollection", "DestOptions", "BenchDestOptions");
  }
  std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions() override { return nullptr; }
  std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions() override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapSourceColumnController(const std::string&) override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string&) override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string&) override { return nullptr; }
};

using benchsupport::Seconds;

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-session-bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "rows.csv").string();
  {
    std::ofstream out(file, std::ios::binary);
    out << "id,name,amount,when,note\r\n";
    for (int i = 1; i <= Rows; ++i)
      out << i << ",name " << (i % 977) << "," << (i * 0.25) << ",2024-03-" << (1 + i % 28) << ",\"a, b\"\r\n";
  }
  const double megabytes = double(std::filesystem::file_size(file)) / 1e6;

  // Reference: the text reader alone.
  auto start = std::chrono::steady_clock::now();
  size_t refBytes = 0;
  {
    TTxtReader reader;
    reader.SetEncodingName("UTF-8");
    reader.SetDelimiter(U',');
    reader.SetQuoteChar(U'"');
    reader.SetHasHeader(true);
    reader.SetFileName(file);
    reader.Open();
    const int32_t columns = reader.ColumnCount();
    for (reader.GotoIndex(1); reader.HasNext(); reader.Next())
      for (int32_t c = 0; c < columns; ++c) refBytes += reader.FilteredValue(c).size();
    reader.Close();
  }
  const double refSeconds = Seconds(start);

  TRttiUtil::RegisterClass<TBenchSourceOptions>("UBenchSourceOptions.TBenchSourceOptions");
  TRttiUtil::RegisterClass<TBenchDestOptions>("UBenchDestOptions.TBenchDestOptions");
  RegisterSessionModelClasses();
  TBenchFactory factory;
  auto types = std::make_unique<TConvertTypeOptions>();
  types->ConvertType = "FileToMongoCollection";
  types->SourceType = "Csv";
  types->DestType = "MongoCollection";
  std::unique_ptr<TConvertSession> session = factory.NewSession(std::move(types));
  session->SourceSetOptions()->SourceOptions()->SetDataFile(file);
  session->ConvertMiscOptions()->ErrorsToAllow = 0;
  TConvertSessionExecutor executor;
  TLogConvertOutputer outputer;
  executor.SetSession(session.get());
  executor.SetOutputer(&outputer);
  start = std::chrono::steady_clock::now();
  const bool ok = executor.Execute();
  const double runSeconds = Seconds(start);
  auto* writer = static_cast<TCountingWriter*>(session->DestSetOptions()->DestOptions()->DataWriter());

  std::printf("file: %d rows, %.1f MB\n", Rows, megabytes);
  std::printf("text reader alone:  %8.1f MB/s  %10.0f rows/s  (%zu value bytes)\n", megabytes / refSeconds,
              Rows / refSeconds, refBytes);
  std::printf("session run:        %8.1f MB/s  %10.0f rows/s  (%zu value bytes, %zu records, %s)\n",
              megabytes / runSeconds, Rows / runSeconds, writer->Bytes, writer->Records, ok ? "ok" : "failed");
  std::filesystem::remove_all(dir);
  return ok && writer->Records == size_t(Rows) ? 0 : 1;
}

/*
 * Measures how fast rows pass from the text reader through a real session executor when the
 * destination costs next to nothing. A benchmark makes its input with WriteRows and then calls
 * RunCountingSession, which registers the model classes, builds a session through TBenchFactory,
 * points it at the file and times Execute alone. The reader settings in TBenchSourceOptions must
 * match the layout WriteRows produces. The counts are read from the session's writer once the run
 * is over.
 */
#pragma once
// A one-file session over a CSV file into a writer that only counts records:
// what the session benchmarks run. Header-only; each benchmark is one program.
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

namespace sessionbench {

class TBenchSourceOptions : public TFileSourceOptions {
 public:
  std::unique_ptr<TDataReader> CreateDataReader() override { return std::make_unique<TTxtReader>(); }
  void ConfigDataReader() override {
    // The cast holds because CreateDataReader above makes nothing but a TTxtReader; another reader
    // there needs a change here too.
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
  // The writer takes over the source's field names, so its columns are those of the source table.
  void InitBySourceTableStruct(TTableStruct& t) override { FFields = t.FieldNames; }
  // Adds up the lengths of the values handed over, so Bytes is not the file size.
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

// Writes `rows` rows of five columns (one quoted) with a header.
inline void WriteRows(const std::string& file, int rows) {
  std::ofstream out(file, std::ios::binary);
  out << "id,name,amount,when,note\r\n";
  // Row 1 reads 1,name 1,0.25,2024-03-2,"a, b". The day runs from 1 to 28 without a leading zero,
  // and the comma inside the note means the reader must honour the quotes to find five columns.
  for (int i = 1; i <= rows; ++i)
    out << i << ",name " << (i % 977) << "," << (i * 0.25) << ",2024-03-" << (1 + i % 28) << ",\"a, b\"\r\n";
}

struct TRunResult {
  double Seconds = 0;
  size_t Records = 0;
  size_t Bytes = 0;
  bool Ok = false;
};

// Runs the file through a one-file session with the executor and a log
// outputer, as a command-line run does.
inline TRunResult RunCountingSession(const std::string& file) {
  // A static initialiser runs once per process, so repeated runs do not register the classes
  // again.
  static bool registered = [] {
    TRttiUtil::RegisterClass<TBenchSourceOptions>("UBenchSourceOptions.TBenchSourceOptions");
    TRttiUtil::RegisterClass<TBenchDestOptions>("UBenchDestOptions.TBenchDestOptions");
    RegisterSessionModelClasses();
    return true;
  }();
  (void)registered;
  // Declared before the session, so the factory is destroyed after it; the executor and outputer,
  // declared later, go first.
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
  const auto start = std::chrono::steady_clock::now();
  TRunResult r;
  r.Ok = executor.Execute();
  r.Seconds = benchsupport::Seconds(start);
  // The cast relies on TBenchDestOptions making a TCountingWriter. The counts are copied out here
  // because the session is freed on return.
  auto* writer = static_cast<TCountingWriter*>(session->DestSetOptions()->DestOptions()->DataWriter());
  r.Records = writer->Records;
  r.Bytes = writer->Bytes;
  return r;
}

}  // namespace sessionbench

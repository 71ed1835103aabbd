#pragma once
// A test fixture that reads XLSX packages from tests/xlsx/fixtures into a
// fresh workbook model, as the workbook component reads a workbook.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/UStream.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/model/Xw12Manager5.h"
#include "TestSupport.h"
#include "xlsx/reader/XLSReadXLSX5.h"
#include "Xw12FileData.h"
#include "XLSZipArchive.h"

class TXlsxPackageFixture : public ::testing::Test {
 protected:
  // folder: where names without a folder of their own are taken from,
  // below tests/xlsx/fixtures (ending in "/").
  explicit TXlsxPackageFixture(std::string folder) : FFolder(std::move(folder)) {}

  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  std::unique_ptr<TXw12Manager> manager;

  void SetUp() override {
    ResetXlsxServices();
    RegisterXlsxReader();
    errors.SaveToList = true;
    manager = std::make_unique<TXw12Manager>(&factory, &errors);
    manager->CreateModel();
  }
  void TearDown() override {
    manager.reset();
    ResetXlsxServices();
  }
  // A name with a folder is taken from tests/xlsx/fixtures, one without
  // from the fixture's own folder there.
  std::string Bytes(const std::string& name) const {
    const std::string folder = name.find('/') == std::string::npos ? FFolder : "";
    return testsupport::ReadFile(testsupport::SourceDir() / "tests/xlsx/fixtures" / (folder + name));
  }
  void Read(const std::string& name) {
    manager->Clear();
    manager->SetVersion(xvExcel2007);
    manager->BeginRead();
    TXLSReadXLSX reader(manager.get(), nullptr, NewXLSXFileDataPackage(manager.get()));
    TMemoryStream stream(Bytes(name));
    reader.LoadFromStream(stream);
    manager->AfterRead();
  }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& [text, number] : errors.Messages())
      if (number == TXLSErrorManager::XLSXLoadWarning) out.push_back(text);
    return out;
  }
  // The part's bytes as an independent unpacking gives them.
  std::string PartBytes(const std::string& fixture, const std::string& part) const {
    TMemoryStream archiveBytes(Bytes(fixture));
    TXLSZipArchiveIntfXLS zip;
    zip.OpenRead(archiveBytes);
    std::unique_ptr<TStream> s = zip.OpenFile(part);
    std::string out;
    char buffer[4096];
    for (int64_t n; (n = s->Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }

 private:
  std::string FFolder;
};

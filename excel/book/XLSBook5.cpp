/*
 * Opens workbooks and takes the model through a read. ReadFile chooses by the first bytes: a zip
 * goes to ReadXLSXStream, a compound file or plain BIFF stream to a TBIFF5 object, and anything
 * else throws. Each route marks the message list, sets the version, empties the book with
 * Reset(0), calls BeginRead, loads, and finishes in AfterRead, which builds the sheets and gathers
 * warnings. FBIFF doubles as the format flag: while it is set the book counts as Excel 97,
 * otherwise as Excel 2007.
 */
#include "excel/book/XLSBook5.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/UReadWatch.h"
#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"
#include "excel/xls/BIFF5.h"
#include "excel/model/UXlsxServices.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/model/XLSCellMMU5.h"
#include "excel/model/XLSFormulaHandler5.h"
#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/model/Xw12Utils5.h"

// The empty BIFF8 workbook (one empty sheet) as a zip archive; generated at
// build time from the fixture toolkit's empty_biff8.zip.
extern const unsigned char XLSEmptyBiff8Zip[];
extern const size_t XLSEmptyBiff8ZipSize;

namespace {

bool IsZipSignature(const uint8_t* b, size_t n) { return n >= 4 && b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4; }

bool IsCompoundSignature(const uint8_t* b, size_t n) {
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return n >= 8 && std::memcmp(b, sig, 8) == 0;
}

// A plain BIFF stream starts with a BOF record of BIFF2 … BIFF8.
bool IsPlainBOF(const uint8_t* b, size_t n) {
  if (n < 4) return false;
  // Both fields are little-endian: 09 08 10 00 gives id 0x0809 and length 16. The length limits
  // keep out other files that merely begin with the same two bytes.
  const uint16_t id = static_cast<uint16_t>(b[0] | (b[1] << 8));
  const uint16_t len = static_cast<uint16_t>(b[2] | (b[3] << 8));
  return (id == 0x0809 || id == 0x0409 || id == 0x0209 || id == 0x0009) && len >= 4 && len <= 32;
}

// The workbook's file as the package reader reads it, each read reported
// to the read's watch (which stops the read once it is stopped).
class TWatchedStream : public TStream {
 public:
  TWatchedStream(TStream& inner, TReadWatch& watch) : FInner(inner), FWatch(watch) {
    FWatch.Total = FInner.GetSize();
  }
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = FInner.Read(buffer, count);
    const int64_t at = FInner.Seek(0, TSeekOrigin::soCurrent);
    // The package reader may seek backwards, so the furthest position reached is reported and the
    // progress never falls.
    FFurthest = std::max(FFurthest, at);
    FWatch.Step(FFurthest);
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FInner.Seek(offset, origin); }
  int64_t GetSize() override { return FInner.GetSize(); }

 private:
  TStream& FInner;
  TReadWatch& FWatch;
  int64_t FFurthest = 0;
};

// A negative first row or column marks an area that is not set.
std::string AreaText(const TXLSAreaRec& a) {
  if (a.Row1 < 0 || a.Col1 < 0) return "none";
  return AreaToRefStr(a.Col1, a.Row1, a.Col2, a.Row2);
}

}  // namespace

TXLSBook5::TXLSBook5(TObject* owner) : TXLSWorkbook(owner) {
  FErrors = std::make_unique<TXLSErrorManager>();
  FErrors->SaveToList = true;
  FClassFactory = std::make_unique<TXLSClassFactoryImpl>(this);
  // The manager is given plain pointers to the factory and the error list, so both must exist
  // before it.
  FOwnedManager = std::make_unique<TXw12Manager>(FClassFactory.get(), FErrors.get());
  FFormulaHandler = std::make_unique<TXLSFormulaHandler>();
  FOwnedManager->CreateModel();
  FOwnedManager->ReadCellSender = this;
  Init(FOwnedManager.get());
  Reset(1);
}

TXLSBook5::~TXLSBook5() {
  // Worksheet objects first: they point into the model.
  if (FSheets) FSheets->ClearItems();
  // Each object goes before the ones it was given pointers to: FBIFF before the manager, the
  // manager before the error list and the factory.
  FBIFF.reset();
  FOwnedManager.reset();
  FFormulaHandler.reset();
  FErrors.reset();
  FClassFactory.reset();
}

void TXLSBook5::Reset(int n) {
  ClearSheets();
  FManager->Clear();
  FBIFF.reset();
  // Out-of-range counts are clamped, not refused: -3 gives no sheets and 300 gives 255.
  n = std::clamp(n, 0, 255);
  for (int i = 0; i < n; ++i) AddWorksheet();
}

void TXLSBook5::ClearSheets() {
  TXLSWorkbook::ClearSheets();
  // This also ends the Excel 97 state, since GetVersion looks only at FBIFF.
  FBIFF.reset();
}

void TXLSBook5::Read() { ReadFile(GetFilename()); }

void TXLSBook5::ReadFile(const std::string& name) {
  SetFilename(name);
  FLoadWarnings.clear();
  // Messages of earlier reads stay in the list; the mark tells CollectWarnings where this read
  // begins.
  FMessageMark = FErrors->Messages().size();
  TFileStream file(name, TFileStream::fmOpenRead);
  uint8_t head[8] = {};
  // A short file leaves got below 8, and the signature tests check that length before they look at
  // the bytes.
  const size_t got = static_cast<size_t>(file.Read(head, sizeof head));
  file.Seek(0, TSeekOrigin::soBeginning);
  if (IsZipSignature(head, got)) {
    if (EndsText(".xlsb", name)) throw EXLSError(XLSBNotSupportedMessage);
    // A binary workbook can carry another file extension, so the entry names are searched for its
    // workbook part. The archive is opened for this listing alone; the file is then rewound for
    // the real reader.
    std::unique_ptr<TXLSZipUnpacking> zip = NewXLSZipArchive();
    zip->LoadFromStream(file);
    for (const std::string& entry : zip->GetItems())
      if (SameTextFold(entry, "xl/workbook.bin")) throw EXLSError(XLSBNotSupportedMessage);
    zip.reset();
    file.Seek(0, TSeekOrigin::soBeginning);
    // Only a thread with a watch pays for the reporting wrapper; otherwise the file is read
    // directly.
    if (TReadWatch* watch = TReadWatch::OnThisThread()) {
      TWatchedStream watched(file, *watch);
      ReadXLSXStream(watched, false);
    } else {
      ReadXLSXStream(file, false);
    }
    return;
  }
  if (!IsCompoundSignature(head, got) && !IsPlainBOF(head, got)) throw EXLSError(NotAnExcelWorkbookMessage);
  FManager->SetVersion(xvExcel97);
  Reset(0);
  FManager->BeginRead();
  // Has to follow Reset, which drops any FBIFF.
  BeginBIFF();
  FBIFF->SetFileName(name);
  FBIFF->LoadFromFile();
  AfterRead();
}

void TXLSBook5::ReadXLSXStream(TStream& stream, bool testZip) {
  if (testZip) {
    // The stream may start anywhere, so the four bytes are peeked and the caller's position is
    // restored, not the beginning.
    const int64_t pos = stream.Seek(0, TSeekOrigin::soCurrent);
    uint8_t head[4] = {};
    const size_t got = static_cast<size_t>(stream.Read(head, 4));
    stream.Seek(pos, TSeekOrigin::soBeginning);
    if (!IsZipSignature(head, got)) {
      // The rest of the stream as a compound file.
      std::string bytes;
      char buf[65536];
      for (int64_t n; (n = stream.Read(buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
      std::istringstream in(std::move(bytes));
      ReadBIFFStream(in);
      return;
    }
  }
  FLoadWarnings.clear();
  FMessageMark = FErrors->Messages().size();
  FManager->SetVersion(xvExcel2007);
  std::unique_ptr<TXLSReadXLSXIntf> reader = NewXLSReadXLSX(FManager, FFormulaHandler.get());
  Reset(0);
  FManager->BeginRead();
  reader->LoadFromStream(stream);
  AfterRead();
}

void TXLSBook5::ReadBIFFStream(std::istream& stream) {
  FLoadWarnings.clear();
  FMessageMark = FErrors->Messages().size();
  FManager->SetVersion(xvExcel97);
  Reset(0);
  FManager->BeginRead();
  BeginBIFF();
  FBIFF->LoadFromStream(&stream);
  AfterRead();
}

void TXLSBook5::BeginBIFF() {
  FBIFF = std::make_unique<TBIFF5>(FManager);
  if (FOnPassword) {
    // The handler is looked up when a password is asked for, so replacing it in the meantime takes
    // effect. One first set after this point is not connected until the next BIFF read.
    FBIFF->OnPassword = [this](TBIFF5* /*sender*/, std::string& password) { FOnPassword(this, password); };
  }
  FBIFF->SetVBA(FReadVBA);
  FBIFF->RawDrawings = FRawDrawings;
}

void TXLSBook5::AfterRead() {
  // The loops below walk the sheets, so they must be built first.
  BuildSheets();
  FManager->AfterRead();
  if (FBIFF) {
    // The BIFF sheets keep no drawing objects, pictures or notes of their
    // own here: the holders are handed empty lists.
    for (int i = 0; i < GetCount(); ++i) {
      GetItems(i)->Drawing()->Pictures.clear();
      GetItems(i)->Drawing()->DrawingObjectCount = 0;
      GetItems(i)->Comments()->Texts.clear();
    }
  }
  // A sheet whose cells lie outside its declared area, or (in XLS) that
  // declares none, is read whole; the run log says so.
  const int number = FBIFF ? TXLSErrorManager::XLSLoadWarning : TXLSErrorManager::XLSXLoadWarning;
  for (int i = 0; i < GetCount(); ++i) {
    TXLSCellMMU* cells = GetItems(i)->Cells();
    const TXLSAreaRec& declared = cells->Dimension();
    const TXLSAreaRec read = cells->UsedArea();
    if (cells->CellExtent().Row1 < 0) continue;  // no cells: nothing was left out or added
    // A worksheet part need not declare its area: without one nothing differs.
    if (!FBIFF && declared.Row1 < 0) continue;
    // A sheet declared as A1:B2 but read as A1:C5 is reported with both areas.
    const bool same = declared.Row1 == read.Row1 && declared.Row2 == read.Row2 && declared.Col1 == read.Col1 &&
                      declared.Col2 == read.Col2;
    if (same) continue;
    FErrors->Warning("sheet \"" + GetItems(i)->GetName() + "\" declares the area " + AreaText(declared) +
                         ", the area read is " + AreaText(read),
                     number);
  }
  // Comes last so that the area warnings just added are collected too.
  CollectWarnings();
}

void TXLSBook5::CollectWarnings() {
  FLoadWarnings.clear();
  // Every W1006 and W2002 line since the read began, in order.
  const auto& messages = FErrors->Messages();
  // Should the list have become shorter than the mark, the loop starts at its end and collects
  // nothing.
  for (size_t i = std::min(FMessageMark, messages.size()); i < messages.size(); ++i)
    if (messages[i].second == TXLSErrorManager::XLSLoadWarning ||
        messages[i].second == TXLSErrorManager::XLSXLoadWarning)
      FLoadWarnings.push_back(messages[i].first);
}

// Works only while the book is in BIFF form; otherwise, or with a bad index, it returns false and
// changes nothing. AfterRead empties the picture lists, so pictures have to be added after a read.
bool TXLSBook5::AddPicture(int sheetIndex, const TXLSDrawingPicture& picture) {
  if (!FBIFF || sheetIndex < 0 || sheetIndex >= GetCount()) return false;
  GetItems(sheetIndex)->Drawing()->Pictures.push_back(picture);
  return true;
}

TExcelVersion TXLSBook5::GetVersion() const { return FBIFF ? xvExcel97 : xvExcel2007; }

void TXLSBook5::SetVersion(TExcelVersion value) {
  if (value == GetVersion()) return;
  // Going to Excel 2007 keeps the sheets and only drops the BIFF object.
  if (value != xvExcel97) {
    FBIFF.reset();
    FManager->SetVersion(xvExcel2007);
    return;
  }
  // Going to Excel 97 throws the present content away, so a book with several sheets, or with one
  // that is not empty, gets a warning first.
  bool holdsCells = GetCount() > 1;
  for (int i = 0; i < GetCount() && !holdsCells; ++i) holdsCells = !GetItems(i)->IsEmpty();
  if (holdsCells) FErrors->Warning("", 6003);
  Reset(1);
  FManager->SetVersion(xvExcel97);
  std::unique_ptr<TXLSZipUnpacking> zip = NewXLSZipArchive();
  TMemoryViewStream packed(std::string_view(reinterpret_cast<const char*>(XLSEmptyBiff8Zip), XLSEmptyBiff8ZipSize));
  zip->LoadFromStream(packed);
  TMemoryStream unpacked;
  // The archive's first entry is the workbook itself.
  zip->SaveToStream(0, unpacked);
  std::istringstream in(unpacked.Data());
  // The read empties the book again and leaves FBIFF set, which is what makes GetVersion answer
  // xvExcel97 from here on.
  ReadBIFFStream(in);
  // Must wait until after the read, because the read begins by clearing the manager.
  FManager->StyleSheet->XFEditor->FlagAllAsDefaults();
}

TXLSBook5::TUserFunctionEvent TXLSBook5::GetOnUserFunction() const { return FFormulaHandler->OnUserFunction; }

// The handler lives in FFormulaHandler, which Reset leaves alone, so it stays set from one read to
// the next.
void TXLSBook5::SetOnUserFunction(TUserFunctionEvent value) { FFormulaHandler->OnUserFunction = std::move(value); }

#pragma once
// The seam between the workbook model and the XLSX library. The model holds
// the XLSX package state, document trees and pivot lists only through the
// abstract holders below, and reaches the XLSX reader and the ZIP unpacking
// only through this registry: the xlsx library links the excel library, never
// the other way round, and fills the registry at start-up
// (RegisterXlsxReader()). With nothing registered the model runs on minimal
// holders of its own, and asking for the reader or the ZIP unpacking raises
// "Reading XLSX workbooks is not available in this build".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/UException.h"
#include "core/UStream.h"

class TXw12Manager;
class TXLSFormulaHandler;

// Raised when the XLSX reader or the ZIP unpacking is asked for and none is
// registered.
BRINDLECAST_DECLARE_EXCEPTION(EXlsxNotAvailable, Exception);
constexpr const char* XlsxNotAvailableMessage = "Reading XLSX workbooks is not available in this build";

// A simple document tree (document properties, connections, extension XML).
class TXbdSimpleDOM {
 public:
  virtual ~TXbdSimpleDOM() = default;
  // Empties the tree.
  virtual void Clear() = 0;
};

// The package state of an XLSX read.
class TXw12FileData {
 public:
  virtual ~TXw12FileData() = default;
  // Empties the package state; called before every read.
  virtual void Clear() = 0;
  // The document-properties tree (owned by the file data).
  virtual TXbdSimpleDOM* DocProps() = 0;
};

// The pivot tables of one worksheet, kept for saving only.
class TXLSPivotTables {
 public:
  virtual ~TXLSPivotTables() = default;
};

// The workbook's pivot cache definitions, kept for saving only.
class TXLSPivotCacheDefinitions {
 public:
  virtual ~TXLSPivotCacheDefinitions() = default;
  virtual void Clear() = 0;
};

// One read of an XLSX or XLSM package into the model of the manager it was
// created for.
class TXLSReadXLSXIntf {
 public:
  virtual ~TXLSReadXLSXIntf() = default;
  // Reads the package from the stream, positioned at its start.
  virtual void LoadFromStream(TStream& stream) = 0;
};

// A ZIP archive held in a stream.
class TXLSZipUnpacking {
 public:
  virtual ~TXLSZipUnpacking() = default;
  virtual void LoadFromStream(TStream& stream) = 0;
  // The entry names, in archive order.
  virtual std::vector<std::string> GetItems() = 0;
  // Copies entry Index, inflated, into Target.
  virtual void SaveToStream(int index, TStream& target) = 0;
};

// The factories the xlsx library registers. An empty function is "not
// registered".
struct TXlsxServices {
  std::function<std::unique_ptr<TXw12FileData>(TXw12Manager* manager)> NewFileData;
  std::function<std::unique_ptr<TXbdSimpleDOM>()> NewSimpleDOM;
  std::function<std::unique_ptr<TXLSPivotTables>()> NewPivotTables;
  std::function<std::unique_ptr<TXLSPivotCacheDefinitions>()> NewPivotCacheDefinitions;
  std::function<std::unique_ptr<TXLSReadXLSXIntf>(TXw12Manager* manager, TXLSFormulaHandler* formulaHandler)>
      NewReadXLSX;
  std::function<std::unique_ptr<TXLSZipUnpacking>()> NewZipArchive;
};

// The process-wide registry; fill it at start-up, before any workbook is
// created (it is not guarded for threads).
TXlsxServices& XlsxServices();
// Back to nothing registered (tests).
void ResetXlsxServices();

// The registered holder, or the model's own minimal one.
std::unique_ptr<TXw12FileData> NewXw12FileData(TXw12Manager* manager);
std::unique_ptr<TXbdSimpleDOM> NewXbdSimpleDOM();
std::unique_ptr<TXLSPivotTables> NewXLSPivotTables();
std::unique_ptr<TXLSPivotCacheDefinitions> NewXLSPivotCacheDefinitions();
// The registered XLSX reader or ZIP unpacking; EXlsxNotAvailable when none.
std::unique_ptr<TXLSReadXLSXIntf> NewXLSReadXLSX(TXw12Manager* manager, TXLSFormulaHandler* formulaHandler);
std::unique_ptr<TXLSZipUnpacking> NewXLSZipArchive();
// Whether an XLSX reader is registered.
bool XlsxReaderAvailable();

// Filled by the xlsx library; every program that reads XLSX workbooks calls
// it once at start-up.
void RegisterXlsxReader();

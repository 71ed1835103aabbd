#pragma once
// The workbook object of the XLS side: the version and maximum record size of
// the workbook being read, the BIFF-side stores the record reader hands
// records to, and the load of a whole workbook into a model manager.
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSUtils5.h"

class TXw12Manager;
class TXw12Fonts;
class TXLSReadII;

// The STYLE records of a workbook, one memory block each: 4 bytes for a
// built-in style; for a user style the XF and name-length words followed by
// the name's flags byte and characters, never more than the record held.
class TStyles {
 public:
  void Add(const uint8_t* data, uint32_t size);
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::string> FItems;
};

// The BIFF-side sheet list. What the loader relies on of it is its count:
// one sheet after Clear, one per worksheet after a load.
class TSheets {
 public:
  void Add() { ++FCount; }
  void Clear() { FCount = 0; }
  int Count() const { return FCount; }

 private:
  int FCount = 0;
};

class TBIFF5 {
 public:
  using TNotifyEvent = std::function<void(TBIFF5* sender)>;
  using TProgressEvent = std::function<void(TXLSReadII* reader, int percent)>;
  // Asked for the password of an encrypted workbook; an empty answer means
  // none.
  using TPasswordEvent = std::function<void(TBIFF5* sender, std::string& password)>;

  // Keeps the manager and resets the palette of the model being loaded.
  explicit TBIFF5(TXw12Manager* manager);
  ~TBIFF5();
  TBIFF5(const TBIFF5&) = delete;
  TBIFF5& operator=(const TBIFF5&) = delete;

  void Clear();
  // Version and the maximum record size (2080 below xvExcel97, else 8224).
  void SetVersion(TExcelVersion version);
  void SetFileName(std::string_view name) { FileName = std::string(name); }
  // This system has no VBA reader: disabling is all the component asks.
  void SetVBA(bool /*enabled*/) {}
  // LoadFromStream without a stream, then the loaded-file version.
  void LoadFromFile();
  // Loads the workbook from Stream (a compound file) or, without one, from
  // the file named by FileName. The reader is freed and the sheet list
  // left with at least one sheet in every case; failures pass on.
  void LoadFromStream(std::istream* stream);

  TXw12Manager* Manager;
  std::string FileName;
  TExcelVersion Version = xvExcel97;
  TExcelVersion LoadedVersion = xvNone;
  TSheets Sheets;
  TXw12Fonts* Fonts;
  uint32_t MaxRecSize = 8224;
  bool WriteFlag1 = false;
  bool WriteFlag2 = true;
  TNotifyEvent OnAfterLoad;
  TProgressEvent OnProgress;
  TPasswordEvent OnPassword;
  TStyles Styles;
  bool SaveVBA = true;
  // The password that opened the workbook (the format's default one).
  std::string Password;
  std::string FileSharing;
  // Tested before each record; a set flag ends the load at once.
  bool Stop = false;
  bool RawDrawings = false;
};

// The password every RC4 workbook is tried with first.
constexpr const char* XLSDefaultPassword = "VelvetSweatshop";

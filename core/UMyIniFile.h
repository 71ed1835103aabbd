#pragma once
// The reader of session files: the plain INI rules, values of any length.
#include "core/UIniFile.h"

class TMyIniFile : public TIniFile {
 public:
  using TIniFile::TIniFile;
};

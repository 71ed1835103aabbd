#pragma once
// The product-independent base of a session: its file name, the file filter
// and extension of its kind, the section its models write, and a recent list
// of its session files in the registry.
#include <memory>
#include <string>

#include "core/UMRUList.h"
#include "core/UObject.h"

// Per convert type: the registry sub-key of its recent list, the open-dialog
// filter, the extension without dot and the session file section.
struct TSessionFileSetting {
  std::string MRUListName;
  std::string FileFilter;
  std::string FileExt;
  std::string SectionName;
};

class TTaskSession : public TObject {
 public:
  TTaskSession();
  ~TTaskSession() override;

  // Copies an existing file to fileName + ".bak" first, then SaveModels (a
  // failure raises and leaves the file as it was); FileName := fileName; the
  // name becomes the recent list's first entry.
  virtual void Save(const std::string& fileName);
  // FileName := fileName; the name becomes the recent list's first entry.
  virtual void Load(const std::string& fileName);
  // What went wrong on the way without stopping Save or Load (a recent list
  // that cannot be written), one line each, since the last call.
  TStringList TakeWarnings();
  virtual bool Equals(const TTaskSession& other) const = 0;
  // Writes the models into the file in one step, whole or not at all (no
  // ".bak", no list entry).
  virtual void SaveModels(const std::string& fileName) = 0;
  // Reads the models from the file (no list entry, FileName unchanged).
  virtual void LoadModels(const std::string& fileName) = 0;
  virtual bool IsBlank() const = 0;
  virtual std::unique_ptr<TTaskSession> NewSameTypeSession() const = 0;
  virtual std::string GetDescription() const = 0;

  // Recent list key "Software\Quenlark\Brindlecast\" + MRUListName, and
  // the filter, extension and section.
  void ApplyFileSetting(const TSessionFileSetting& setting);
  // True for a session never saved or loaded; else whether the session
  // differs from its file. Asking changes nothing.
  bool IsChanged() const;
  // FileName, or the description when there is none.
  std::string GetDisplayName() const;

  const std::string& FileName() const { return FFileName; }
  const std::string& FileFilter() const { return FFileFilter; }
  const std::string& FileExt() const { return FFileExt; }
  const std::string& SectionName() const { return FSectionName; }
  void SetSectionName(const std::string& name) { FSectionName = name; }
  TMRUList& MRUList() { return *FMRUList; }

 protected:
  // A list that cannot be written is a warning (TakeWarnings, and the log).
  void AddToRecentList(const std::string& fileName);
  TStringList FWarnings;
  std::unique_ptr<TMRUList> FMRUList;
  std::string FFileFilter;
  std::string FFileExt;
  std::string FSectionName;
  std::string FFileName;
};

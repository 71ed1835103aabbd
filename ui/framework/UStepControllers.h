#pragma once
// The roles the step controllers play: source page, destination page,
// source set, destination set, item map, preview and field map; and the set
// type that tells a source page whether it serves one file or a set.
#include <string>

#include "core/UDestOptions.h"
#include "core/UDestSetOptions.h"
#include "core/USourceOptions.h"
#include "core/USourceSetOptions.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UFieldMapUIPackage.h"

inline constexpr const char* SetType1To1 = "SetType1To1";
inline constexpr const char* SetTypeNTo1 = "SetTypeNTo1";
inline constexpr const char* SetTypeNToN = "SetTypeNToN";

// Base of every source page's controller.
class TSourceController : public TDataConvertController {
 public:
  std::string SetType = SetType1To1;
  virtual void SetSetType(const std::string& setType) { SetType = setType; }
  // Puts a file into the page as if the user had chosen it.
  virtual void SetSourceFile(const std::string& fileName) = 0;

  // How the page's last file went: read and shown, stopped by Back or
  // Cancel while it was read, or not read (the page said why).
  enum class TFileLoad { Read, Stopped, Failed };
  // Whether the page reads its file on a thread of its own while the window
  // answers, with its progress, Back and Cancel: a many-file wizard then
  // shows the page before it is given the folder's first file.
  virtual bool ReadsFileOffThread() const { return false; }
  virtual TFileLoad LastFileLoad() const { return TFileLoad::Read; }
  // Lets go of what the page and its options read of the file (the user
  // went back to choose the files again).
  virtual void ReleaseFile() {}
};

// Base of every source page's UI part.
class TSourceUIPackage : public TPartUIPackage {
 public:
  std::string SetType = SetType1To1;
};

// Base of every destination page's controller.
class TDestController : public TDataConvertController {
 public:
  TSourceOptions* SourceOptions = nullptr;  // not owned
  void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
  // The session's source changed; nothing here.
  virtual void SourceChanged() {}
  // Shows the written data after a run.
  virtual void ViewData() = 0;
};

// Base of the controllers of a source set.
class TSourceSetController : public TDataConvertController {
 public:
  explicit TSourceSetController(std::string sourceType) : SourceType(std::move(sourceType)) {}
  ~TSourceSetController() override;

  std::string SourceType;
  TSourceSetOptions* SourceSetOptions = nullptr;  // not owned

  // Binds the model, which must be a TSourceSetOptions.
  void SetOptions(TDataConvertModel* model) override;
  // SetSourceFile of the item's source page controller (when there is one).
  void SetSourceFile(const std::string& fileName);
  TSourceController* ItemSourceController() const { return FItemSourceController.get(); }

 protected:
  std::unique_ptr<TSourceController> FItemSourceController;
};

// Base of the controllers of a destination set.
class TDestSetController : public TDataConvertController {
 public:
  explicit TDestSetController(std::string destType) : DestType(std::move(destType)) {}

  std::string DestType;
  TSourceSetOptions* SourceSetOptions = nullptr;  // not owned
  TDestSetOptions* DestSetOptions = nullptr;      // not owned

  // Binds the model, which must be a TDestSetOptions.
  void SetOptions(TDataConvertModel* model) override;
  virtual void SetSourceSetOptions(TSourceSetOptions* sourceSetOptions) { SourceSetOptions = sourceSetOptions; }
  virtual void SourceChanged() = 0;
  virtual void ViewData() = 0;
};

// Base of the item map step's controllers.
class TItemMapController : public TDataConvertController {
 public:
  virtual void SourceChanged() = 0;
  // The same source lists other items: rows of the items still there keep
  // their choices, new ones are proposed. All proposed again here.
  virtual void SourceItemsChanged() { SourceChanged(); }
  virtual void DestChanged() = 0;
  virtual void AfterConvert() = 0;
};

// Base of the preview step's controllers.
class TPreviewController : public TDataConvertController {
 public:
  TSourceOptions* SourceOptions = nullptr;  // not owned
  TDestOptions* DestOptions = nullptr;      // not owned
  void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
  void SetDestOptions(TDestOptions* options) { DestOptions = options; }
  virtual void SelectColumn(int index) = 0;
  virtual void SourceChanged() = 0;
  virtual void FieldMapChanged() = 0;
};

// The field map step's controllers are in UFieldMapUIPackage.h.

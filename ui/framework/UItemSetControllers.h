#pragma once
// The controllers and UI parts of the one-item and N-item source and
// destination sets: a one-item set wraps the page of its one source or
// destination; an N-item source set pairs a choice of files with the page
// that configures the source on the first chosen file; an N-item destination
// set wraps a container (a database).
#include <memory>
#include <string>

#include "core/UConvertSessionObjectFactory.h"
#include "ui/framework/UStepControllers.h"
#include "ui/framework/model/UNItemDestSetOptions.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"

// The UI part of an N-item source set: the choice page's part and, for file
// item types, the configuration page's part (with this set type).
class TNItemSourceSetUIPackage : public TPartUIPackage {
 public:
  TNItemSourceSetUIPackage(TConvertSessionObjectFactory& factory, const std::string& sourceType,
                           const std::string& setType);
  std::string SourceType;
  std::string SetType;
  TPartUIPackage* ChoicePackage() const { return FChoicePackage.get(); }
  // Absent for item types that are not files.
  TPartUIPackage* SourcePackage() const { return FSourcePackage.get(); }
  // Binds both parts to one page (the wizards bind them to their own pages).
  void Bind(QWidget* page) override;

 private:
  std::unique_ptr<TPartUIPackage> FChoicePackage;
  std::unique_ptr<TPartUIPackage> FSourcePackage;
};

class TNItemDestSetUIPackage : public TPartUIPackage {
 public:
  TNItemDestSetUIPackage(TConvertSessionObjectFactory& factory, const std::string& destType);
  std::string DestType;
  TPartUIPackage* ContainPackage() const { return FContainPackage.get(); }
  void Bind(QWidget* page) override;

 private:
  std::unique_ptr<TPartUIPackage> FContainPackage;
};

// The container controller of an N-item destination set.
class TDestSetContainController : public TDataConvertController {
 public:
  // The session's source changed; nothing here.
  virtual void SourceChanged(TSourceOptions* sourceOptions) { (void)sourceOptions; }
};

class T1ItemSourceSetController : public TSourceSetController {
 public:
  T1ItemSourceSetController(TConvertSessionObjectFactory& factory, const std::string& sourceType);
  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
};

class TNItemSourceSetController : public TSourceSetController {
 public:
  TNItemSourceSetController(TConvertSessionObjectFactory& factory, const std::string& itemSourceType,
                            const std::string& setType);
  ~TNItemSourceSetController() override;

  std::string SetType;
  TNItemSourceSetOptions* NItemSourceSetOptions = nullptr;  // not owned
  TDataConvertController* ChoiceController() const { return FChoiceController.get(); }

  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  // The configuration page shows the first chosen file (a page that reads
  // off the window's thread waits for ShowFirstFile).
  void FirstFileChanged(QObject* sender);
  // Gives the configuration page the first chosen file.
  void ShowFirstFile();
  // Commits the choice page only.
  void CommitChoice();

 private:
  std::unique_ptr<TDataConvertController> FChoiceController;
};

class T1ItemDestSetController : public TDestSetController {
 public:
  T1ItemDestSetController(TConvertSessionObjectFactory& factory, const std::string& destType);
  ~T1ItemDestSetController() override;
  TDestController* ItemDestController() const { return FItemDestController.get(); }

  void SetSourceSetOptions(TSourceSetOptions* sourceSetOptions) override;
  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  void SourceChanged() override;
  void ViewData() override;

 private:
  std::unique_ptr<TDestController> FItemDestController;
};

class TNItemDestSetController : public TDestSetController {
 public:
  TNItemDestSetController(TConvertSessionObjectFactory& factory, const std::string& destType);
  ~TNItemDestSetController() override;
  TNItemDestSetOptions* NItemDestSetOptions = nullptr;  // not owned
  TDestSetContainController* ContainController() const { return FContainController.get(); }
  // Never bound to a page.
  TDestController* ItemDestController() const { return FItemDestController.get(); }

  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  void SourceChanged() override;
  void ViewData() override;
  // The container read again off the window's thread (it asks the server).
  bool RefreshOptions() override;

 private:
  std::unique_ptr<TDestSetContainController> FContainController;
  std::unique_ptr<TDestController> FItemDestController;
};

// Registers the creators of the classes above.
void RegisterItemSetUIClasses();

#pragma once
// The class factory through which the workbook model asks the workbook
// component for the objects the two share (defined names, merged cells,
// hyperlinks, validations, conditional formats, the auto-filter and the
// drawing): the component hands out its own classes, derived from the model's.
#include <memory>
#include <string>

#include "core/UObject.h"
#include "excel/model/XLSUtils5.h"

enum TXLSClassKind : int {
  xckDefinedNames = 0,
  xckDefinedName = 1,
  xckMergedCells = 2,
  xckMergedCell = 3,
  xckHyperlinks = 4,
  xckHyperlink = 5,
  xckDataValidations = 6,
  xckDataValidation = 7,
  xckConditionalFormat = 8,
  xckConditionalFormats = 9,
  xckAutofilter = 10,
  xckAutofilterColumn = 11,
  xckDrawing = 12
};

class TXLSClassFactory : public TObject {
 public:
  // A new object of the kind, nil for an unknown kind. Owner is the object
  // the new one belongs to, where the kind needs one.
  virtual std::unique_ptr<TObject> CreateObject(int kind, TObject* owner) = 0;
};

// The factory's object of the kind as a T; without a factory the model's own
// T. A factory that gives nothing or another class raises EXLSModelError
// "Class factory gives no <class> for kind <n>".
template <class T, class... Args>
std::unique_ptr<T> CreateFactoryObject(TXLSClassFactory* factory, int kind, TObject* owner, Args&&... args) {
  if (!factory) return std::make_unique<T>(std::forward<Args>(args)...);
  std::unique_ptr<TObject> made = factory->CreateObject(kind, owner);
  if (T* typed = dynamic_cast<T*>(made.get())) {
    made.release();
    return std::unique_ptr<T>(typed);
  }
  throw EXLSModelError("Class factory gives no " + TypeNameOf<T>() + " for kind " + std::to_string(kind));
}

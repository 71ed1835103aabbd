#pragma once
// The workbook component's classes that the model shares, and the class
// factory that hands them to the model by kind. They add nothing the import
// reads: each is the model class it derives from, fully usable through the
// model's operations.
#include <memory>

#include "excel/model/XLSClassFactory5.h"
#include "excel/model/Xw12Containers5.h"
#include "excel/model/Xw12DataWorkbook5.h"
#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/model/Xw12SheetRecords5.h"

class TXLSName : public TXw12DefinedName {};

class TXLSNames : public TXw12DefinedNames {
 public:
  using TXw12DefinedNames::TXw12DefinedNames;
};

class TXLSMergedCell : public TXw12MergedCell {};

class TXLSMergedCells : public TXw12MergedCells {
 public:
  using TXw12MergedCells::TXw12MergedCells;
};

class TXLSHyperlink : public TXw12Hyperlink {
 public:
  using TXw12Hyperlink::TXw12Hyperlink;
};

class TXLSHyperlinks : public TXw12Hyperlinks {
 public:
  using TXw12Hyperlinks::TXw12Hyperlinks;
};

class TXLSDataValidation : public TXw12DataValidation {};

class TXLSDataValidations : public TXw12DataValidations {
 public:
  using TXw12DataValidations::TXw12DataValidations;
};

class TXLSConditionalFormat : public TXw12ConditionalFormatting {};

class TXLSConditionalFormats : public TXw12ConditionalFormattings {
 public:
  using TXw12ConditionalFormattings::TXw12ConditionalFormattings;

 protected:
  // The factory's conditional format (kind 8).
  std::unique_ptr<TXw12ConditionalFormatting> NewItem() override;
};

// The component's auto-filter: an empty placeholder that knows its sheet.
class TXLSAutofilter : public TXw12AutoFilter {
 public:
  explicit TXLSAutofilter(TObject* owner) : Owner(owner) {}
  TObject* Owner;
};

class TXLSAutofilterColumn : public TXw12AutoFilterColumn {};

class TXLSClassFactoryImpl : public TXLSClassFactory {
 public:
  // The component the factory belongs to (nil in tests).
  explicit TXLSClassFactoryImpl(TObject* component = nullptr) : Component(component) {}
  // Kinds 0..12 as listed by TXLSClassKind; nil for any other kind.
  std::unique_ptr<TObject> CreateObject(int kind, TObject* owner) override;
  TObject* Component;
};

/*
 * Builds the model's containers and records by kind number: CreateObject gives each container the
 * factory itself, and TXLSConditionalFormats comes back to it through NewItem for its items, so
 * the model works with the component's classes.
 */
#include "excel/book/XLSBookClasses5.h"

std::unique_ptr<TXw12ConditionalFormatting> TXLSConditionalFormats::NewItem() {
  return CreateFactoryObject<TXw12ConditionalFormatting>(Factory, xckConditionalFormat, this);
}

std::unique_ptr<TObject> TXLSClassFactoryImpl::CreateObject(int kind, TObject* owner) {
  switch (kind) {
    case xckDefinedNames:
      return std::make_unique<TXLSNames>(this);
    case xckDefinedName:
      return std::make_unique<TXLSName>();
    case xckMergedCells:
      return std::make_unique<TXLSMergedCells>(this);
    case xckMergedCell:
      return std::make_unique<TXLSMergedCell>();
    case xckHyperlinks:
      return std::make_unique<TXLSHyperlinks>(this);
    case xckHyperlink:
      // The cast yields null when the owner is null or not a hyperlink container, and the
      // hyperlink is then built with a null owner; unlike the containers it does not receive the
      // factory.
      return std::make_unique<TXLSHyperlink>(dynamic_cast<TXw12Hyperlinks*>(owner));
    case xckDataValidations:
      return std::make_unique<TXLSDataValidations>(this);
    case xckDataValidation:
      return std::make_unique<TXLSDataValidation>();
    case xckConditionalFormat:
      return std::make_unique<TXLSConditionalFormat>();
    case xckConditionalFormats:
      return std::make_unique<TXLSConditionalFormats>(this);
    case xckAutofilter:
      return std::make_unique<TXLSAutofilter>(owner);
    case xckAutofilterColumn:
      return std::make_unique<TXLSAutofilterColumn>();
    case xckDrawing:
      return std::make_unique<TXBDDocXLSXDrawing>();
    default:
      return nullptr;
  }
}

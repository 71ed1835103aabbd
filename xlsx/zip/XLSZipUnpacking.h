#pragma once
// The ZIP unpacking the workbook model reaches through its registry (a
// package looked into before it is read, and the empty BIFF8 workbook of the
// workbook component), over TXLSZipArchive.
#include <memory>

#include "excel/model/UXlsxServices.h"

std::unique_ptr<TXLSZipUnpacking> NewXLSZipUnpacking();

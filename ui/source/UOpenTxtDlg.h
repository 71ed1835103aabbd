#pragma once
// The text source page: data file, encoding, delimiter, quote, header and
// multi-line flags, field count, start row and the file's first lines.
#include <string>

#include "ui/framework/UWizardDlg.h"

class TOpenTxtDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenTxtDlg(QWidget* parent = nullptr);
  // "Txt", "Csv" or "Tsv": the data file's default extension and filter,
  // and the delimiter of CSV and TSV; any other flavour changes nothing.
  void SetTextKind(const std::string& kind);
};

/*
 * Fills the mask with the parts of the version text and shows the result as the label's caption.
 */
#include "ui/shell/UVersionLabel.h"

#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "core/UVersionUtil.h"

// With the parts 3, 1, 0 and 25, the default mask gives "Version 3.1 (Release 0 Build 25)". A
// fifth "%s" adds nothing, and a "%" without an "s" after it is copied as it is.
std::string VersionCaption(std::string_view mask, std::string_view version) {
  const std::array<std::string, 4> parts = SplitVersion(version);
  std::string caption;
  size_t next = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '%' && i + 1 < mask.size() && mask[i + 1] == 's') {
      if (next < parts.size()) caption += parts[next++];
      ++i;
    } else {
      caption += mask[i];
    }
  }
  return caption;
}

// The label stays blank until a setter changes a value or UpdateCaption is called.
TVersionLabel::TVersionLabel(QWidget* parent) : QLabel(parent) {}

void TVersionLabel::SetFileName(const std::string& name) {
  if (SameText(name, FFileName)) return;
  FFileName = GetAppExeFile();
  UpdateCaption();
}

void TVersionLabel::SetMask(const std::string& mask) {
  if (mask == FMask) return;
  FMask = mask;
  UpdateCaption();
}

void TVersionLabel::UpdateCaption() {
  setText(QString::fromStdString(VersionCaption(FMask, GetFileVersion(FFileName))));
}

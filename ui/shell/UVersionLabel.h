#pragma once
// A label that shows the running program's version through a mask with four
// "%s": major, minor, release and build.
#include <QLabel>
#include <string>
#include <string_view>

class TVersionLabel : public QLabel {
  Q_OBJECT
 public:
  static constexpr const char* DefaultMask = "Version %s.%s (Release %s Build %s)";
  explicit TVersionLabel(QWidget* parent = nullptr);
  // Any name other than the current one (letter case aside) shows the
  // running executable's version: the program has no other version to read.
  void SetFileName(const std::string& name);
  void SetMask(const std::string& mask);
  void UpdateCaption();
  const std::string& FileName() const { return FFileName; }
  const std::string& Mask() const { return FMask; }

 private:
  std::string FFileName;
  std::string FMask = DefaultMask;
};

// The mask with each "%s" replaced by the next part of the version text
// (SplitVersion: a missing part is "x").
std::string VersionCaption(std::string_view mask, std::string_view version);

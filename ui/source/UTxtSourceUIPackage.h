#pragma once
// The text source page's parts: the file choice (data-file box and size
// label) and the parse settings (encoding, delimiter, quote, header,
// multi-line records, column count, start row and the preview of the file's
// first lines), each with its UI package and its view, and the text source
// package that joins the two.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <memory>
#include <string>

#include "sources/UBlockTextReader.h"
#include "sources/UTxtReadParser.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UStepControllers.h"

// The preview shows this many first lines of the file.
inline constexpr int TxtPreviewLineCount = 100;
// The page reads at most this many bytes of a file for its preview, its
// detection and its sample rows, and shows at most TxtShownLineBytes of a
// line (cut lines end with kCutLineMark): a file of huge lines shows at once
// and costs no more memory than any other.
inline constexpr int64_t TxtSampleBytes = 1048576;
// A header longer than the sample is read to its end for its names, up to
// the most one document can hold (16 MiB: the names of a longer header
// would not fit in one); the sample rows are read after it.
inline constexpr int64_t TxtHeaderBytes = 16 * 1048576;
// How far the page looks for the byte that makes "Auto Detect" read a file
// of an ASCII head as Windows-1252 (the run itself reads the whole file).
inline constexpr int64_t TxtAnsiNoticeBytes = 64 * 1048576;
// The most columns the column count offers: one per byte of such a header.
inline constexpr int TxtMostColumns = int(TxtHeaderBytes);
inline constexpr size_t TxtShownLineBytes = kPreviewLineBytes;

class TTxtFileChoiceUIPackage : public TPartUIPackage {
 public:
  TFilenameComboEdit* DataFile = nullptr;  // "edtDataFile"
  QLabel* FileSize = nullptr;              // "lblFileSize"
  QLabel* DataFileLabel = nullptr;         // "lblDataFile" (many-file modes)
  std::string SetType = SetType1To1;
  void Bind(QWidget* page) override;
};

class TTxtParseUIPackage : public TPartUIPackage {
 public:
  QPlainTextEdit* FileData = nullptr;
  // Says when "Auto Detect" reads the file as Windows-1252, and why.
  QLabel* EncodingNote = nullptr;
  QComboBox* Delimiter = nullptr;
  QComboBox* Quote = nullptr;
  QComboBox* Encoding = nullptr;
  QSpinBox* StartRow = nullptr;
  QCheckBox* Header = nullptr;
  QCheckBox* MultiLine = nullptr;
  QLabel* FieldCountLabel = nullptr;
  QSpinBox* FieldCount = nullptr;
  QPushButton* DelimiterCustom = nullptr;
  QPushButton* QuoteCustom = nullptr;
  void Bind(QWidget* page) override;
};

class TTxtSourceUIPackage : public TSourceUIPackage {
 public:
  TTxtSourceUIPackage();
  ~TTxtSourceUIPackage() override;
  TTxtFileChoiceUIPackage& FileChoicePackage() { return *FFileChoice; }
  TTxtParseUIPackage& ParsePackage() { return *FParse; }
  // The parse part; in "SetTypeNToN" the multi-line controls are hidden. The
  // file box strictly for one file, leniently (disabled, size hidden) for a
  // set of files.
  void Bind(QWidget* page) override;

 private:
  std::unique_ptr<TTxtFileChoiceUIPackage> FFileChoice;
  std::unique_ptr<TTxtParseUIPackage> FParse;
};

class TTxtFileChoiceView : public TDataConvertView {
 public:
  explicit TTxtFileChoiceView(TTxtFileChoiceUIPackage& package);
  TTxtFileChoiceUIPackage& Package;

  std::string FileName() const;
  // Puts the name into the box as chosen (the box's event runs when on).
  void SetFileName(const std::string& name);
  // A missing or empty file: the message and the focus on the box; else the
  // size label shows the file's size.
  void CheckFile(const std::string& name);
  // One-file mode: a name is given and the file exists.
  bool Validate() override;

 private:
  void FileChosen();
  void FocusFileBox();
};

class TTxtParseView : public TDataConvertView {
 public:
  explicit TTxtParseView(TTxtParseUIPackage& package);
  TTxtParseUIPackage& Package;

  // The last file handed in that existed.
  const std::string& CurrentFile() const { return FCurrentFile; }
  // The delimiter text the page had when the view was made.
  const std::string& ResetDelimiter() const { return FResetDelimiter; }
  TTxtReadParser& Detector() { return FDetector; }
  int PreviewLineCount() const { return FPreviewLines; }

  // Resets the parse settings; an existing file becomes the current file,
  // is detected and previewed.
  void SetFileName(const std::string& fileName);
  // The detector over the current file and the settings shown; its findings
  // go into the controls quietly. False when the file could not be read (the
  // error box was shown).
  bool Detect();
  // The first lines of the current file in the chosen encoding, each cut
  // for showing.
  bool LoadPreview();
  // Scrolls the preview to the start row's line and selects it.
  void ShowStartRow();
  // A parse setting changed: detection, then the view's change.
  void SettingChanged(QObject* sender);
  // A delimiter text that names none ("TA" on the way to "TAB"): Next says
  // so and the box takes the focus. An empty one reads as no delimiter.
  bool Validate() override;
  // One character, or a delimiter's name ("TAB", "WHITESPACE").
  static bool NamesDelimiter(const std::string& text);

  std::string EncodingText() const;
  std::string DelimiterText() const;
  std::string QuoteText() const;
  void SetDelimiterText(const std::string& text);
  void SetQuoteText(const std::string& text);

 private:
  void StartRowChanged(QObject* sender);
  // Typed or picked: read once the text names a delimiter; the box is never
  // written while the user types in it.
  void DelimiterChanged(QObject* sender);
  void EncodingChanged(QObject* sender);
  void CustomDelimiter();
  void CustomQuote();
  void SelectLine(int line);
  // The note of "Auto Detect" reading the file as Windows-1252, or none.
  void ShowEncodingNote(const std::string& encoding);
  // Runs the settings' writes with the registered events off (off ones stay
  // off).
  template <class F>
  void Quietly(F&& write);

  std::string FCurrentFile;
  std::string FResetDelimiter;
  TTxtReadParser FDetector;
  TTxtParseParams FLastParams;
  int FPreviewLines = 0;
  bool FDelimiterTyped = false;
};

#pragma once
// The work area the XML and JSON pages share: the data file, the "show as"
// choice, the sub-level, the node tree or the file's text, the row count and
// the preview grid; and the highlighters of the file's text.
#include <QWidget>
#include <string>

enum class TTreePageKind { Xml, Json };

struct TTreePageTexts {
  const char* DataFileCaption;  // "lblDataFile"
  const char* Filter;           // the file dialog's filter
  const char* RecentList;       // the recent list's name in the registry
  int SubLevels;                // "1" .. this many in "cbbSubLevel"
};

const TTreePageTexts& TreePageTexts(TTreePageKind kind);

// The text whose width the rows label ("lblRows") keeps at least: the
// widest row count, wider than the reading's progress.
extern const char* const RowsLabelRoom;

// Lays out the work area of the page of that kind. The JSON page adds the
// value-node label with its caption "Value Node:" and the caption "Records:"
// beside the row count; its file text has script highlighting, the XML
// page's XML highlighting. The XML page adds the note under the tree and
// the preview ("lblLeftOut", hidden while empty).
void LayOutTreePage(QWidget* workArea, TTreePageKind kind);

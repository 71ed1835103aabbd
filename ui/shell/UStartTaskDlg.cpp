/*
 * Offers the launcher window: three links that start a new import and three that open a saved
 * session, each session kind with a button and a menu of recent files. The constructor builds both
 * groups from local tables whose rows hold the addresses of the member pointers to fill. Images,
 * links, buttons and menu items all end in calls to FMainForm, which does the work. A new import
 * closes the launcher when its call returns, while a session closes it only when it was opened.
 * The check box writes its setting at once, apart from how the window is closed.
 */
#include "ui/shell/UStartTaskDlg.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/app/model/UAppSettings.h"
#include "ui/shell/UMainForm.h"

namespace {

QLabel* Image(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
  auto* image = new QLabel(parent);
  image->setObjectName(name);
  image->setPixmap(parent->style()->standardIcon(icon).pixmap(24, 24));
  // The fixed size is a little larger than the 24 pixel icon, so the images line up whatever size
  // the style's icon has.
  image->setFixedSize(28, 28);
  image->setCursor(Qt::PointingHandCursor);
  return image;
}

QLabel* Section(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

// A recent entry is shown in at most this many average characters: a
// longer path is elided in its middle (its folder's start and its file name
// stay), and the whole path is the item's tooltip.
constexpr int RecentEntryChars = 64;

// The menu's item shows the stored text as it is: "&" is no accelerator.
QString MenuText(const QString& text) { return QString(text).replace("&", "&&"); }

// Shortens an entry to the room of RecentEntryChars average characters, but to no more than three
// quarters of the screen's width. With an average width of 7 the room is 448; a screen 1920 wide
// allows 1440, so 448 holds, while one 500 wide cuts it to 375.
QString ShownEntry(const QMenu* menu, const std::string& entry) {
  const QFontMetrics metrics = menu->fontMetrics();
  int room = metrics.averageCharWidth() * RecentEntryChars;
  if (const QScreen* screen = menu->screen()) room = std::min(room, screen->availableGeometry().width() * 3 / 4);
  return metrics.elidedText(QString::fromStdString(entry), Qt::ElideMiddle, room);
}

}  // namespace

TStartTaskDlg::TStartTaskDlg(TMainForm& mainForm, QWidget* parent) : QDialog(parent), FMainForm(mainForm) {
  setObjectName("StartTaskDlg");
  setWindowTitle("Start a task - Brindlecast");
  setStyleSheet("QDialog#StartTaskDlg { background-color: #FFFBF0; }");
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(8);
  int row = 0;

  auto link = [this](const char* name, const char* caption) {
    auto* label = new THyperLink(this);
    label->setObjectName(name);
    label->setText(caption);
    return label;
  };
  // An image that does what its link does.
  auto clickable = [this](QLabel* image, THyperLink* label) {
    // A plain label has no click handler, so the dialog filters the image's events. The image
    // carries its link's object name, by which eventFilter finds the link; the link must therefore
    // exist and be named before this is called, and the names must be unique in the dialog.
    image->installEventFilter(this);
    image->setProperty("linkName", label->objectName());
  };

  grid->addWidget(Section(this, "lblNewImportTask", "New Import Task"), row++, 0, 1, 3);
  // One row for each new import. Label points at the dialog's member, so the loop can create the
  // link and store it in that member in one step.
  struct TNew {
    const char* Image;
    QStyle::StandardPixmap Icon;
    THyperLink** Label;
    const char* Name;
    const char* Caption;
  };
  const TNew imports[] = {
      {"Image4", QStyle::SP_FileIcon, &lblFileToCollection, "lblFileToCollection", "1 File To 1 Collection"},
      {"Image5", QStyle::SP_DirIcon, &lblFolderToCollection, "lblFolderToCollection", "N Files To 1 Collection"},
      {"Image6", QStyle::SP_DirOpenIcon, &lblFolderToCollections, "lblFolderToCollections",
       "N Files To N Collections"}};
  for (const TNew& n : imports) {
    QLabel* image = Image(this, n.Image, n.Icon);
    *n.Label = link(n.Name, n.Caption);
    clickable(image, *n.Label);
    grid->addWidget(image, row, 0);
    grid->addWidget(*n.Label, row++, 1, 1, 2);
  }
  grid->setRowMinimumHeight(row++, 10);

  grid->addWidget(Section(this, "lblOpenSavedSession", "Open Saved Session"), row++, 0, 1, 3);
  struct TSaved {
    const char* Image;
    THyperLink** Label;
    const char* Name;
    const char* Caption;
    QToolButton** Button;
    const char* ButtonName;
    QMenu** Menu;
    const char* MenuName;
    TMRUList* List;
    const char* SubKey;
  };
  // The order of these rows matters: openers and kindCommands below are indexed by the same i, so
  // a row added or moved here must be added or moved in both.
  const TSaved saved[] = {
      {"Image1", &lblSessionFileToCollection, "lblSessionFileToCollection", "Session - 1 File To 1 Collection",
       &btnCollectionSessions, "btnCollectionSessions", &pmFileToCollectionSessions, "pmFileToCollectionSessions",
       &mlFileToCollectionSessions, "FileToCollectionSessions"},
      {"Image2", &lblSessionFolderToCollection, "lblSessionFolderToCollection",
       "Session - N Files To 1 Collection", &btnQuerySessions, "btnQuerySessions", &pmFolderToCollectionSessions,
       "pmFolderToCollectionSessions", &mlFolderToCollectionSessions, "FilesToCollectionSessions"},
      {"Image3", &lblSessionFolderToCollections, "lblSessionFolderToCollections",
       "Session - N Files To N  Collections", &btnAllSessions, "btnAllSessions", &pmFolderToCollectionsSessions,
       "pmFolderToCollectionsSessions", &mlFolderToCollectionsSessions, "FilesToCollectionsSessions"}};
  // What a recent entry runs, given its path.
  const std::function<void(const std::string&)> openers[] = {
      [this](const std::string& f) { OpenFileToCollectionSession(f); },
      [this](const std::string& f) { OpenFolderToCollectionSession(f); },
      [this](const std::string& f) { OpenFolderToCollectionsSession(f); }};
  // What the button itself runs: the same method as the link beside it.
  const std::function<void()> kindCommands[] = {[this] { lblSessionFileToCollectionClick(); },
                                                [this] { lblSessionFolderToCollectionClick(); },
                                                [this] { lblSessionFolderToCollectionsClick(); }};
  for (size_t i = 0; i < std::size(saved); ++i) {
    const TSaved& s = saved[i];
    QLabel* image = Image(this, s.Image, QStyle::SP_DialogOpenButton);
    *s.Label = link(s.Name, s.Caption);
    clickable(image, *s.Label);
    auto* button = new QToolButton(this);
    button->setObjectName(s.ButtonName);
    button->setText("...");
    // The button has two parts in this mode: its face emits clicked and runs the command connected
    // below, and its arrow opens the menu of recent files.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // The button is the menu's parent and deletes it; setMenu alone would not take ownership.
    auto* menu = new QMenu(button);
    menu->setObjectName(s.MenuName);
    button->setMenu(menu);
    *s.Button = button;
    *s.Menu = menu;
    // The list gets its key before its items are read for the menu.
    s.List->SetSubKey(std::string(TAppSettings::RegistryKey) + "\\" + s.SubKey);
    menu->setToolTipsVisible(true);
    // The menu is filled once, here, so sessions added to the list later show up only in a
    // launcher made after that.
    for (const std::string& entry : s.List->Items()) {
      QAction* item = menu->addAction(MenuText(ShownEntry(menu, entry)));
      // The item's text may be elided and has its "&" doubled, so the path cannot be read back
      // from it; the data and the tooltip keep it whole.
      item->setData(QString::fromStdString(entry));
      item->setToolTip(QString::fromStdString(entry));
      // The opener is copied, and the lambda below captures the copy and the entry by value,
      // because the tables and loop variables are gone when the item is chosen.
      const auto open = openers[i];
      connect(item, &QAction::triggered, this, [open, entry] { open(entry); });
    }
    const auto command = kindCommands[i];
    connect(button, &QToolButton::clicked, this, [command] { command(); });
    grid->addWidget(image, row, 0);
    grid->addWidget(*s.Label, row, 1);
    grid->addWidget(button, row++, 2);
  }
  grid->setRowMinimumHeight(row++, 10);

  chkNotShow = new QCheckBox("Do not show on start", this);
  chkNotShow->setObjectName("chkNotShow");
  // The box says the opposite of the setting: ShowLaunch true leaves it unchecked. chkNotShowClick
  // turns it round again.
  chkNotShow->setChecked(!TAppSettings::ShowLaunch);
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(chkNotShow);
  bottom->addStretch(1);
  bottom->addWidget(btnClose);
  grid->addLayout(bottom, row, 0, 1, 3);
  grid->setColumnMinimumWidth(1, 260);
  // The dialog keeps the size its layout asks for and cannot be resized by the user.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  // The handlers are set after the loops because the links exist only from there on. An image
  // needs no handler of its own, since eventFilter calls its link's OnClick.
  lblFileToCollection->OnClick = [this] { lblFileToCollectionClick(); };
  lblFolderToCollection->OnClick = [this] { lblFolderToCollectionClick(); };
  lblFolderToCollections->OnClick = [this] { lblFolderToCollectionsClick(); };
  lblSessionFileToCollection->OnClick = [this] { lblSessionFileToCollectionClick(); };
  lblSessionFolderToCollection->OnClick = [this] { lblSessionFolderToCollectionClick(); };
  lblSessionFolderToCollections->OnClick = [this] { lblSessionFolderToCollectionsClick(); };
  connect(chkNotShow, &QCheckBox::clicked, this, [this] { chkNotShowClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

bool TStartTaskDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // A watched object without the property gives an empty name and is passed over. The event goes
    // on to the base class in either case, so the click is not swallowed.
    const QString name = watched->property("linkName").toString();
    if (!name.isEmpty())
      if (auto* label = findChild<THyperLink*>(name); label && label->OnClick) label->OnClick();
  }
  return QDialog::eventFilter(watched, event);
}

// The command runs while the launcher is still open, and accept follows once it returns. A command
// that throws leaves the launcher open.
void TStartTaskDlg::RunAndClose(std::function<void()> command) {
  command();
  accept();
}

// The three import calls give no result that is looked at here, so the launcher closes after them
// whatever came of the import.
void TStartTaskDlg::lblFileToCollectionClick() { RunAndClose([this] { FMainForm.ImportFileToCollection(); }); }
void TStartTaskDlg::lblFolderToCollectionClick() { RunAndClose([this] { FMainForm.ImportFolderToCollection(); }); }
void TStartTaskDlg::lblFolderToCollectionsClick() {
  RunAndClose([this] { FMainForm.ImportFolderToCollections(); });
}
// A chosen session that cannot be opened leaves the launcher open, as a
// recent one does.
void TStartTaskDlg::lblSessionFileToCollectionClick() {
  // The string tells the main form which kind of session to ask for; the three handlers differ in
  // nothing else.
  if (FMainForm.OpenSessionOfKind("mlf")) accept();
}
void TStartTaskDlg::lblSessionFolderToCollectionClick() {
  if (FMainForm.OpenSessionOfKind("mlm")) accept();
}
void TStartTaskDlg::lblSessionFolderToCollectionsClick() {
  if (FMainForm.OpenSessionOfKind("mla")) accept();
}
// The three openers for recent files do the same: OpenSession gets only the path, and the kind is
// not passed on.
void TStartTaskDlg::OpenFileToCollectionSession(const std::string& fileName) {
  // A recent session that cannot be opened leaves the launcher open.
  if (FMainForm.OpenSession(fileName)) accept();
}
void TStartTaskDlg::OpenFolderToCollectionSession(const std::string& fileName) {
  // A recent session that cannot be opened leaves the launcher open.
  if (FMainForm.OpenSession(fileName)) accept();
}
void TStartTaskDlg::OpenFolderToCollectionsSession(const std::string& fileName) {
  // A recent session that cannot be opened leaves the launcher open.
  if (FMainForm.OpenSession(fileName)) accept();
}

// Connected to clicked, which a setChecked from code does not emit, so only the user's own change
// is saved. It is saved right away and holds even when the launcher is then closed by its frame.
void TStartTaskDlg::chkNotShowClick() {
  TAppSettings::ShowLaunch = !chkNotShow->isChecked();
  TAppSettings::Save();
}

// Ends with the rejected result, as Escape does, where a started task ends with the accepted one.
void TStartTaskDlg::btnCloseClick() { reject(); }

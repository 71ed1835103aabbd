/*
 * Builds the frame of a wizard page and turns its button clicks into calls of the OnBack, OnNext
 * and OnClose handlers. FWorkStop, held between BeginWork and EndWork, gates those clicks: Next is
 * dropped, while Back and Close call it and leave a flag. EndWork lifts the gate and replays one
 * flagged action from the event loop. Cancel and the window's close event both go through Close,
 * where FormClose can refuse before PageClosed is emitted. The step picture keeps its own list and
 * rebuilds its whole text on each change.
 */
#include "ui/framework/UWizardDlg.h"

#include <QCloseEvent>
#include <QTimer>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/USysUtils.h"
#include "ui/framework/UUIPackage.h"

TStepPicture::TStepPicture(QWidget* parent) : QLabel(parent) {
  setObjectName("wimg1");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setAlignment(Qt::AlignTop | Qt::AlignLeft);
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setMargin(14);
  // Without auto-fill the label would not paint the Window colour set below.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0x2b, 0x4f, 0x7a));
  p.setColor(QPalette::WindowText, Qt::white);
  setPalette(p);
  setMinimumWidth(170);
  setMaximumWidth(210);
}

void TStepPicture::Clear() {
  FItems.clear();
  FSelected = -1;
  Render();
}

void TStepPicture::Add(const QString& caption, const QString& comment) {
  FItems.push_back({caption, comment});
  Render();
}

void TStepPicture::SetSelected(int index) {
  // The index is not checked: -1 or one past the list simply leaves no step bold.
  FSelected = index;
  Render();
}

void TStepPicture::Render() {
  QString html;
  for (int i = 0; i < int(FItems.size()); ++i) {
    const TItem& item = FItems[size_t(i)];
    const bool current = i == FSelected;
    html += "<p style='margin-bottom:10px'>";
    html += current ? "<b>&#9656; " + item.Caption.toHtmlEscaped() + "</b>"
                    : "<span style='color:#c8d4e4'>" + item.Caption.toHtmlEscaped() + "</span>";
    if (!item.Comment.isEmpty()) {
      // Escaping runs before the newlines are replaced; the other way round the break tags would
      // show as text.
      html += "<br><span style='font-size:small;" + QString(current ? "" : "color:#c8d4e4") + "'>" +
              item.Comment.toHtmlEscaped().replace("\n", "<br>") + "</span>";
    }
    html += "</p>";
  }
  setText(html);
}

TWizardDlg::TWizardDlg(QWidget* parent) : QWidget(parent) {
  setWindowTitle("Wizard Dlg");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("Splitter1");
  splitter->setChildrenCollapsible(false);
  outer->addWidget(splitter);
  FStepPicture = new TStepPicture(splitter);
  FRight = new QWidget(splitter);
  FRight->setObjectName("pnlRight");
  splitter->addWidget(FStepPicture);
  splitter->addWidget(FRight);
  splitter->setStretchFactor(1, 1);
  auto* right = new QVBoxLayout(FRight);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  FWork = new QWidget(FRight);
  FWork->setObjectName("pnlWork");
  FBottom = new QFrame(FRight);
  FBottom->setObjectName("pnlBottom");
  static_cast<QFrame*>(FBottom)->setFrameShape(QFrame::StyledPanel);
  auto* buttons = new QHBoxLayout(FBottom);
  buttons->setContentsMargins(10, 8, 10, 8);
  // The leading stretch takes the spare width, which keeps the buttons at the right in the order
  // they are added.
  buttons->addStretch(1);
  right->addWidget(FWork, 1);
  right->addWidget(FBottom);
  resize(760, 520);
}

TWizardDlg::~TWizardDlg() = default;

void TWizardDlg::NameForm(const std::string& className) {
  // A lone "T" is kept, so only an empty class name gives an empty object name.
  setObjectName(QString::fromStdString(className.size() > 1 && className[0] == 'T' ? className.substr(1) : className));
}

QPushButton* TWizardDlg::AddButton(const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, FBottom);
  button->setObjectName(name);
  button->setMinimumWidth(88);
  FBottom->layout()->addWidget(button);
  return button;
}

void TWizardDlg::AddStandardButtons(bool withBack) {
  if (withBack) {
    QPushButton* back = AddButton("btnBack", "Back");
    connect(back, &QPushButton::clicked, this, [this] { DoBack(); });
  }
  QPushButton* next = AddButton("btnNext", "Next");
  next->setDefault(true);
  next->setAutoDefault(true);
  connect(next, &QPushButton::clicked, this, [this] { DoNext(); });
  // Escape is the host dialog's own (its reject closes the page as Cancel
  // does): it reaches the dialog only when the focused control did not take
  // it, so an open drop-down or cell editor closes and nothing more.
  QPushButton* cancel = AddButton("btnCancel", "Cancel");
  connect(cancel, &QPushButton::clicked, this, [this] { Close(); });
}

void TWizardDlg::SetSteps(const TStringList& steps, int index) {
  FStepPicture->Clear();
  for (const std::string& entry : steps) {
    // Splits at the first equals sign: "Source=a=b" gives the name "Source" and the caption "a=b",
    // and an entry without one is all name.
    const size_t eq = entry.find('=');
    const std::string name = eq == std::string::npos ? entry : entry.substr(0, eq);
    const std::string caption = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
    FStepPicture->Add(QString::fromStdString(name), QString::fromStdString(caption));
  }
  FStepPicture->SetSelected(index);
  if (index >= 0 && size_t(index) < steps.size()) {
    const std::string& entry = steps[size_t(index)];
    SetCaption(QString::fromStdString(entry.substr(0, entry.find('='))));
  }
}

void TWizardDlg::HideBackButton() {
  // Raises on a page whose buttons were added without Back.
  QObject* back = FindComponentOrRaise(this, "btnBack");
  if (auto* w = qobject_cast<QWidget*>(back)) w->hide();
}

void TWizardDlg::DoBack() {
  if (FWorkStop) {
    // A second click during the work calls the stop function again, so it must bear repeated
    // calls.
    FBackAfterWork = true;
    FWorkStop();
    return;
  }
  if (OnBack) OnBack(this);
}

void TWizardDlg::DoNext() {
  if (FWorkStop) return;
  if (OnNext) OnNext(this);
}

void TWizardDlg::BeginWork(std::function<void()> stop) {
  // A non-empty FWorkStop is what marks the page as working, so an empty stop function is replaced
  // by one that does nothing.
  FWorkStop = stop ? std::move(stop) : [] {};
  FBackAfterWork = FCloseAfterWork = false;
}

void TWizardDlg::EndWork() {
  // Cleared before the replay, or Close and DoBack would only set their flags again.
  FWorkStop = nullptr;
  const bool close = FCloseAfterWork, back = FBackAfterWork;
  FBackAfterWork = FCloseAfterWork = false;
  // Close wins when both were asked for. The zero timer lets the running handler return first, and
  // having the page as its context drops the call if the page is destroyed before then.
  if (close) QTimer::singleShot(0, this, [this] { Close(); });
  else if (back) QTimer::singleShot(0, this, [this] { DoBack(); });
}

void TWizardDlg::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TWizardDlg::Close() {
  if (FWorkStop) {
    FCloseAfterWork = true;
    FWorkStop();
    return;
  }
  // With no OnClose handler this value stands, so the page closes.
  TCloseAction action = TCloseAction::caHide;
  FormClose(action);
  if (action == TCloseAction::caNone) return;
  // Set before the signal, so its receivers already see Closed() as true.
  FClosed = true;
  Q_EMIT PageClosed();
}

void TWizardDlg::closeEvent(QCloseEvent* event) {
  // Ignored so that Qt does not hide the page by itself; whoever listens to PageClosed acts on the
  // outcome.
  event->ignore();
  Close();
}

QLabel* NewLabel(const char* name, const QString& caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  return label;
}

// Start-up of the windowed application, offscreen: from creating the main
// window to its logon dialog on the screen, and from Connect in that dialog
// to the database tree filled with 500 collections of the test server
// (BRINDLECAST_TEST_HOST / _PORT). Five runs each; the medians count. The
// references, measured in the same run: a bare Qt main window opening a
// bare dialog, and pymongo connecting and listing the same 500 collections
// (what a user would do instead to see them).
//
//   ui_startup_bench
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchApp.h"
#include "BenchSupport.h"
#include "core/UAppSettings.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/mongo/UMongoLogonForm.h"
#include "ui/shell/UMainForm.h"

namespace {

constexpr int Runs = 5;
constexpr int Collections = 500;

// Takes its own copy so that sorting leaves the caller's runs in order. The list must not be
// empty. Five values give index 2, the middle one; an even count gives the upper of the two middle
// ones.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Notes when a dialog of the class shows and then runs `then` on it from
// the event loop.
class TShowWatch : public QObject {
 public:
  // Compared by identity in the filter, so a dialog of a derived class does not count.
  const QMetaObject* Class = nullptr;
  // Zero means not seen yet: only the first show is timed until the caller sets this back to 0.
  double ShownAt = 0;
  std::function<void(QWidget*)> Then;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->metaObject() == Class && !ShownAt) {
      ShownAt = benchsupport::Now();
      auto* widget = static_cast<QWidget*>(watched);
      // The zero timer lets the show finish before Then closes the dialog or clicks in it. With
      // the widget as context, the call is dropped if the widget is destroyed first.
      QTimer::singleShot(0, widget, [this, widget] {
        if (Then) Then(widget);
      });
    }
    // False passes the event on, so watching does not change what the dialogs do.
    return false;
  }
};

// Gives up silently after 100000 rounds, so returning does not prove that done() holds. A dialog
// run modally from one of these events keeps processEvents from returning until it closes.
void WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 100000 && !done(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// An empty Host marks a run without a test server; main tests it before every server step.
struct TServer {
  std::string Host;
  int Port = 0;
  std::string Database;
};

double PyMongoList(const TServer& s) {
  // The clock starts after the import, so Python's own start-up is not counted. MongoClient
  // connects in the background, so the listing has to wait for the connection and the time covers
  // both.
  const std::string command =
      "python3 -c \"import time, pymongo\n"
      "t = time.perf_counter()\n"
      "c = pymongo.MongoClient('" + s.Host + "', " + std::to_string(s.Port) + ", serverSelectionTimeoutMS=5000)\n"
      "n = c['" + s.Database + "'].list_collection_names()\n"
      "print(time.perf_counter() - t, len(n))\"";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  int count = 0;
  if (std::fscanf(pipe, "%lf %d", &seconds, &count) != 2) seconds = -1;
  pclose(pipe);
  // A listing with a count other than 500 gives -1, like a failed start or unreadable output.
  return count == Collections ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks the platform when constructed. The last 0
  // keeps a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TBrindlecastApplication app(argc, argv);
  InitAppSettings();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  StartUIServices();
  auto* bench = new benchsupport::TBenchApp();
  bench->Init();
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();

  TServer server;
  const char* host = std::getenv("BRINDLECAST_TEST_HOST");
  const char* port = std::getenv("BRINDLECAST_TEST_PORT");
  if (host && port) {
    // The process id keeps benchmarks running side by side on one server out of each other's
    // database.
    server = {host, std::atoi(port), "startup_bench_" + std::to_string(::getpid())};
    if (!logon.LogonFromCmd({"Host=" + server.Host, "Port=" + std::string(port),
                             "Database=" + server.Database})) {
      std::printf("cannot log on to the test server\n");
      return 1;
    }
    // Names run from c1000 to c1499, all of the same length.
    for (int i = 0; i < Collections; ++i)
      logon.Connection().RunCommand("{ \"create\" : \"c" + std::to_string(1000 + i) + "\" }");
    // Logged off again so that Connect in the timed part has to make the connection itself.
    logon.Logoff();
  }

  std::vector<double> toDialog, toTree, bareDialog, pymongo;
  for (int run = 0; run < Runs; ++run) {
    // Main window to the logon dialog (a new dialog each time), cancelled.
    logon.FreeLogonForm();
    TShowWatch watch;
    watch.Class = &TMongoLogonForm::staticMetaObject;
    watch.Then = [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); };
    app.installEventFilter(&watch);
    const double start = benchsupport::Now();
    {
      TMainForm form;
      form.show();
      WaitFor([&] { return watch.ShownAt != 0; });
      // Uses the time noted by the filter, since the wait may return only after the dialog has
      // closed.
      toDialog.push_back(watch.ShownAt - start);
      WaitFor([&] { return !QApplication::activeModalWidget(); });

      // Connect to the tree filled.
      if (!server.Host.empty()) {
        // Rearms the watch for the second dialog of this run.
        watch.ShownAt = 0;
        double clicked = 0;
        watch.Then = [&](QWidget* widget) {
          auto* dialog = static_cast<TMongoLogonForm*>(widget);
          dialog->edServer->setText(QString::fromStdString(server.Host));
          dialog->edtPort->setValue(server.Port);
          dialog->cbbDatabase->setEditText(QString::fromStdString(server.Database));
          // Taken after the fields are filled in, so that only the work from the click on is
          // measured.
          clicked = benchsupport::Now();
          dialog->btnConnect->click();
        };
        form.actLogonExecute();
        // Read straight after the call, which therefore has to return only once the dialog is done
        // and the tree is filled.
        const double filled = benchsupport::Now();
        // The collections are counted under the first child of the tree's root; an empty tree
        // counts as 0.
        const int nodes = form.tvDB->topLevelItemCount() ? form.tvDB->topLevelItem(0)->child(0)->childCount() : 0;
        if (nodes != Collections) {
          std::printf("the tree shows %d collections, not %d\n", nodes, Collections);
          return 1;
        }
        toTree.push_back(filled - clicked);
        form.actLogoffExecute();
      }
    }
    app.removeEventFilter(&watch);

    // Reference: a bare main window opening a bare dialog.
    TShowWatch bare;
    bare.Class = &QDialog::staticMetaObject;
    bare.Then = [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); };
    app.installEventFilter(&bare);
    const double bareStart = benchsupport::Now();
    {
      QMainWindow window;
      window.resize(1100, 720);
      window.show();
      // Opens the dialog from the event loop, once the window has been shown. exec() then blocks
      // inside WaitFor until the watch rejects the dialog.
      QTimer::singleShot(0, &window, [&window] {
        QDialog dialog(&window);
        dialog.exec();
      });
      WaitFor([&] { return bare.ShownAt != 0; });
      bareDialog.push_back(bare.ShownAt - bareStart);
      WaitFor([&] { return !QApplication::activeModalWidget(); });
    }
    app.removeEventFilter(&bare);
    if (!server.Host.empty()) pymongo.push_back(PyMongoList(server));
  }

  std::printf("median of %d runs, offscreen\n", Runs);
  std::printf("main window created -> logon dialog shown:   %8.1f ms   (bare Qt window -> dialog: %.1f ms)\n",
              1000 * Median(toDialog), 1000 * Median(bareDialog));
  if (!server.Host.empty()) {
    std::printf("Connect -> tree filled with %d collections: %8.1f ms   (pymongo connect + list: %.1f ms)\n",
                Collections, 1000 * Median(toTree), 1000 * Median(pymongo));
    // Each run ended logged off, so dropping the database needs a new logon.
    logon.LogonFromCmd({"Host=" + server.Host, "Port=" + std::string(port), "Database=" + server.Database});
    logon.Connection().RunCommand("{ \"dropDatabase\" : 1 }");
    logon.Logoff();
  } else {
    std::printf("Connect -> tree filled: no test server in the environment (BRINDLECAST_TEST_HOST/_PORT), left out\n");
  }
  // Done while the application object still exists, as Qt requires for widgets.
  logon.FreeLogonForm();
  return 0;
}

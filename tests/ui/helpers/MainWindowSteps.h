#pragma once
// Steps of the tests that drive the wizards from the main window: the window
// shown, the source type dialog answered, the session saved under a name,
// and the product's own logon straight to a database of the test server.
#include <memory>
#include <string>

#include "TestSupport.h"

class TMainForm;
class TWizardDlg;
class TWizardHost;

namespace mainsteps {

// The main window, shown and exposed.
std::unique_ptr<TMainForm> ShownMainForm();

// The source type dialog, when it opens, answers the kind (its index in
// "TXT", "CSV", "TSV", "Excel", "XML", "JSON") and, for one file, the
// origin "File".
void AnswerSource(int format, bool oneFile);

// The Save Session dialog, when it opens, saves to `file`.
void SaveSessionAs(const std::string& file);

// Logs the product's connection on to `database` of the server.
void LogOnDirectly(const testsupport::ServerInfo& server, const std::string& database);

// Inserts the documents (JSON objects joined by commas) into the collection
// through the product's connection.
void Insert(const std::string& collection, const std::string& docsJson);

// On the one-file text page, as a user does it: the file's path typed into
// its box and Return; with `header`, the header box ticked if it is not.
void TypeTextFile(TWizardDlg* page, const std::string& file, bool header);

// A wizard step that broke: the test fails saying `why`, and the wizard is
// closed there (so nothing waits behind it). Answers true, as a modal step
// that is done.
bool EndWizard(TWizardHost& host, const std::string& why);

}  // namespace mainsteps

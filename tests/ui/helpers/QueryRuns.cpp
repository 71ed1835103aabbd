/*
 * Drives a query window's fetch from a test and checks the result text by waiting on the form's
 * fetching flag, then comparing its status line, counters and pane with each other.
 */
#include "QueryRuns.h"

#include "GuiChecks.h"
#include <algorithm>

#include "ui/shell/UMongoQueryForm.h"
#include "ui/shell/model/UMongoQueryRun.h"

testing::AssertionResult QueryEnds(TMongoQueryForm& form, int timeoutMs) {
  return WaitUntil([&] { return !form.Fetching(); }, timeoutMs, "the end of the query " + form.QueryText());
}

testing::AssertionResult RunQuery(TMongoQueryForm& form, int timeoutMs) {
  form.actRunQueryExecute();
  return QueryEnds(form, timeoutMs);
}

testing::AssertionResult StoppedStatusHolds(const TMongoQueryForm& form, int64_t total) {
  const QString status = form.StatusText();
  const QString head = "Fetch stopped after ";
  if (!status.startsWith(head)) return testing::AssertionFailure() << "status: " << status.toStdString();
  // The number lies between the 20-character head and the next space: "Fetch stopped after 120
  // records" gives mid(20, 3), "120". Text that is no number converts to 0 and fails the range
  // check below.
  const int64_t read = status.mid(head.size(), status.indexOf(' ', head.size()) - head.size()).toLongLong();
  // Relies on one quoted "_id" key per document; a nested "_id" would be counted too.
  const int64_t shown = form.ResultText().count(QString("\"_id\""));
  if (read <= 0 || read >= total)
    return testing::AssertionFailure() << read << " records read of " << total << "; status: " << status.toStdString();
  if (shown != form.Shown() || shown != std::min<int64_t>(read, TMongoQueryRun::KeptResults))
    return testing::AssertionFailure() << shown << " documents in the pane, " << form.Shown() << " counted shown, "
                                       << read << " read";
  const QString expected =
      TMongoQueryForm::StoppedStatusTextOf(read, form.ElapsedMs()) + TMongoQueryForm::ShownTextOf(read, shown);
  if (status != expected)
    return testing::AssertionFailure() << "status: " << status.toStdString() << "\nexpected: " << expected.toStdString();
  return testing::AssertionSuccess();
}

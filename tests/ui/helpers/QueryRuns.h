#pragma once
// The query window in the window tests: a run goes on a thread of its own,
// so a test that wants its result waits for it to end (a wait that times out
// fails the test, naming the text).
#include <gtest/gtest.h>

class TMongoQueryForm;

// Waits until the window's run has ended.
testing::AssertionResult QueryEnds(TMongoQueryForm& form, int timeoutMs = 60000);
// Runs the window's text and waits until the run has ended.
testing::AssertionResult RunQuery(TMongoQueryForm& form, int timeoutMs = 60000);
// After Stop Fetch (or a command that stops every fetch) cut short a find
// over `total` documents: the status is "Fetch stopped after N records in S
// seconds. " with 0 < N < total, followed by "The first K are shown. " when
// fewer than N are shown, and the pane shows the first min(N, kept) of them.
testing::AssertionResult StoppedStatusHolds(const TMongoQueryForm& form, int64_t total);

#pragma once
// Waiting and checking in the window tests. A wait runs the event loop until
// its condition holds or its time is up; one that times out is a gtest
// failure that says what was awaited. QtTest's own checks (QVERIFY, QCOMPARE,
// QTRY_...) only tell QtTest's runner, which these programs do not use: in a
// gtest body a failing one would return from the test without a word. Every
// window test program is compiled with this header in front, so those checks
// report through gtest too, and QtTest's data-driven and expected-failure
// macros do not compile.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <functional>
#include <string>

class QWidget;

// Runs the event loop until `condition` holds, for up to `timeoutMs`. On a
// time-out the failure names `what` and the time waited.
testing::AssertionResult WaitUntil(const std::function<bool()>& condition, int timeoutMs, const std::string& what);

// The window is shown and becomes the active window / is exposed; a failure
// names the window and the window that is active instead.
testing::AssertionResult WindowActive(QWidget* window);
testing::AssertionResult WindowExposed(QWidget* window);

#undef QVERIFY
#define QVERIFY(statement) ASSERT_TRUE(statement)
#undef QVERIFY2
#define QVERIFY2(statement, description) ASSERT_TRUE(statement) << (description)
#undef QFAIL
#define QFAIL(message) FAIL() << (message)
#undef QSKIP
#define QSKIP(statement, ...) GTEST_SKIP() << (statement)

#undef QCOMPARE
#define QCOMPARE(actual, expected) ASSERT_EQ(actual, expected)
#undef QCOMPARE_EQ
#define QCOMPARE_EQ(a, b) ASSERT_EQ(a, b)
#undef QCOMPARE_NE
#define QCOMPARE_NE(a, b) ASSERT_NE(a, b)
#undef QCOMPARE_LT
#define QCOMPARE_LT(a, b) ASSERT_LT(a, b)
#undef QCOMPARE_LE
#define QCOMPARE_LE(a, b) ASSERT_LE(a, b)
#undef QCOMPARE_GT
#define QCOMPARE_GT(a, b) ASSERT_GT(a, b)
#undef QCOMPARE_GE
#define QCOMPARE_GE(a, b) ASSERT_GE(a, b)

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) \
  ASSERT_TRUE(::WaitUntil([&]() -> bool { return bool(expr); }, (timeout), #expr))
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout) \
  QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) << (messageExpression)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 5000)

// The comparing waits wait for the relation, then check it once more with
// gtest's own comparison, which prints both values.
#define BRINDLECAST_TRY_COMPARE(op, assertion, left, right, timeout)                                    \
  do {                                                                                                  \
    (void)::WaitUntil([&]() -> bool { return (left)op(right); }, (timeout), #left " " #op " " #right); \
    assertion(left, right) << "after waiting " << (timeout) << " ms";                                   \
  } while (false)
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout) BRINDLECAST_TRY_COMPARE(==, ASSERT_EQ, expr, expected, timeout)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
#undef QTRY_COMPARE_EQ_WITH_TIMEOUT
#define QTRY_COMPARE_EQ_WITH_TIMEOUT(a, b, timeout) BRINDLECAST_TRY_COMPARE(==, ASSERT_EQ, a, b, timeout)
#undef QTRY_COMPARE_NE_WITH_TIMEOUT
#define QTRY_COMPARE_NE_WITH_TIMEOUT(a, b, timeout) BRINDLECAST_TRY_COMPARE(!=, ASSERT_NE, a, b, timeout)
#undef QTRY_COMPARE_LT_WITH_TIMEOUT
#define QTRY_COMPARE_LT_WITH_TIMEOUT(a, b, timeout) BRINDLECAST_TRY_COMPARE(<, ASSERT_LT, a, b, timeout)
#undef QTRY_COMPARE_LE_WITH_TIMEOUT
#define QTRY_COMPARE_LE_WITH_TIMEOUT(a, b, timeout) BRINDLECAST_TRY_COMPARE(<=, ASSERT_LE, a, b, timeout)
#undef QTRY_COMPARE_GT_WITH_TIMEOUT
#define QTRY_COMPARE_GT_WITH_TIMEOUT(a, b, timeout) BRINDLECAST_TRY_COMPARE(>, ASSERT_GT, a, b, timeout)
#undef QTRY_COMPARE_GE_WITH_TIMEOUT
#define QTRY_COMPARE_GE_WITH_TIMEOUT(a, b, timeout) BRINDLECAST_TRY_COMPARE(>=, ASSERT_GE, a, b, timeout)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(a, b) QTRY_COMPARE_EQ_WITH_TIMEOUT(a, b, 5000)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(a, b) QTRY_COMPARE_NE_WITH_TIMEOUT(a, b, 5000)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(a, b) QTRY_COMPARE_LT_WITH_TIMEOUT(a, b, 5000)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(a, b) QTRY_COMPARE_LE_WITH_TIMEOUT(a, b, 5000)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(a, b) QTRY_COMPARE_GT_WITH_TIMEOUT(a, b, 5000)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(a, b) QTRY_COMPARE_GE_WITH_TIMEOUT(a, b, 5000)

#undef QVERIFY_THROWS_EXCEPTION
#define QVERIFY_THROWS_EXCEPTION(exceptiontype, ...) ASSERT_THROW((__VA_ARGS__), exceptiontype)
#undef QVERIFY_THROWS_NO_EXCEPTION
#define QVERIFY_THROWS_NO_EXCEPTION(...) ASSERT_NO_THROW((__VA_ARGS__))
#undef QVERIFY_EXCEPTION_THROWN
#define QVERIFY_EXCEPTION_THROWN(expression, exceptiontype) ASSERT_THROW((expression), exceptiontype)

// QtTest's runner alone knows these; in a gtest body they would do nothing.
#undef QEXPECT_FAIL
#define QEXPECT_FAIL(...) static_assert(false, "QEXPECT_FAIL has no meaning in a gtest body")
#undef QFETCH
#define QFETCH(...) static_assert(false, "QFETCH has no meaning in a gtest body: loop over a table of cases")
#undef QFETCH_GLOBAL
#define QFETCH_GLOBAL(...) static_assert(false, "QFETCH_GLOBAL has no meaning in a gtest body")
#undef QTEST
#define QTEST(...) static_assert(false, "QTEST has no meaning in a gtest body")

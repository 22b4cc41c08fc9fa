#pragma once
// The frame shared by the chapter 13 tests and the summaries: the start under
// the title with the verbose notice, the body under two handlers (a thrown
// status is reported with the abort bit added and the given text, a standard
// exception as it is; the body's objects are gone before either runs), and
// the verdict of the logger's accumulated status.
#include <functional>

// True when the test's status holds neither the fail nor the abort bit.
bool RunFramedTest(const char* title, const char* abortText, const std::function<void()>& body);

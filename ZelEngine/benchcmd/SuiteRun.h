#pragma once
// One suite run of benchcmd: the run thread that drives the engine while the
// main thread answers its prompts in the event loop, then the report.
#include "groundwork/TestStatus.h"

#include <functional>
#include <future>

class QCoreApplication;
class TestSuiteState;
class TextOutputterConsole;

// Body of the run thread: binds the prompt handlers for the run, runs the
// suite (with `writeReport` where the run driver asks for the report) and
// hands its status word, or what it threw, to the promise. The end of the
// binding ends the event loop.
void RunSuiteOnThread(QCoreApplication* application, TestSuiteState* state, std::promise<TEST_STATUS>* result,
                      const std::function<bool()>& writeReport);

// Starts the run thread from the event loop, serves the loop until the run
// ends, takes the result and writes the completion line, the summary and the
// report. An exception of the run is reported, not passed on. While the run
// lasts, a signal is the operator's abort. Gives the exit code the run asks
// for: 1 when its report could not be written, else 0.
int RunTestSuite(QCoreApplication& application, TestSuiteState& state, TextOutputterConsole& outputter);

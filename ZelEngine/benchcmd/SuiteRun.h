#pragma once
// One suite run of benchcmd: the run thread that drives the engine while the
// main thread answers its prompts in the event loop, then the report.
#include "groundwork/TestStatus.h"

#include <future>

class QCoreApplication;
class TestSuiteState;
class TextOutputterConsole;

// Body of the run thread: binds the prompt handlers for the run, runs the
// suite and hands its status word, or what it threw, to the promise. The end
// of the binding ends the event loop.
void RunSuiteOnThread(QCoreApplication* application, TestSuiteState* state, std::promise<TEST_STATUS>* result);

// Starts the run thread from the event loop, serves the loop until the run
// ends, takes the result and writes the completion line and the summary.
// An exception of the run is reported, not passed on.
void RunTestSuite(QCoreApplication& application, TestSuiteState& state, TextOutputterConsole& outputter);

// Writes the HTML report of the last run and says where it is.
void WriteSuiteReport();

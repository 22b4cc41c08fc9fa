#pragma once
// A signal a program sends itself at a moment of its own making (a clean-up function, its last
// destructor), for the tests of what a signal does at that moment, with no guess at when it comes.

namespace benchtest {

// Sends `signal` to this process and returns once it has been dealt with: taken by the thread that
// waits for signals, which then waits again, or left waiting with no thread to take it. A program
// the signal ends does not return from here. False when neither came in time.
bool SignalSelfAndAwait(int signal);

} // namespace benchtest

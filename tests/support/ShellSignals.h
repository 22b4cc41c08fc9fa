#pragma once
// A program a test starts begins as a shell on a terminal starts one: no signal ignored and none
// blocked, whatever this test binary began with and whatever its threads block. CTest gives each
// test that much, but a binary run by hand or by scripts/run-test-binaries.sh gets what its caller
// ignores: `nohup` the hang-up, a script's background job Ctrl-C and Ctrl-\. Only a signal a test
// ignores at start on purpose (IgnoredAtStart) stays ignored. Every way the tests start a program
// goes through here.
#include <string>

#include <spawn.h>

namespace benchtest {

// In a child between fork and exec, or at the start of a child that stands for a program (safe
// after a fork of a process with threads): every ignored signal back to its default, save those
// ignored at start on purpose, and none blocked. Handlers of this process a child keeps until it
// execs are left (a sanitizer's among them).
void TakeAShellsSignals() noexcept;
// The same for a program posix_spawn starts with these attributes (POSIX_SPAWN_SETSIGDEF and
// POSIX_SPAWN_SETSIGMASK are added to their flags).
void TakeAShellsSignals(posix_spawnattr_t& attributes);

// The same for a QProcess (whatever has setChildProcessModifier), before it starts.
template <typename Process>
void GiveAShellsSignals(Process& process)
{
    process.setChildProcessModifier([] { TakeAShellsSignals(); });
}

// While kept, programs started get `signal` ignored (IgnoredAtStart keeps the one it ignores).
void KeepIgnoredAtStart(int signal, bool kept);

// A command of /bin/sh, as popen runs one: what it wrote on standard output, and its exit code
// (-1 when it did not end normally or could not be started).
struct SShellRun {
    std::string output;
    int exitCode = -1;
};
SShellRun RunInAShell(std::string const& command);

} // namespace benchtest

#pragma once
// Starting the programs of a build the way an unattended run starts them, for the benchmarks that
// time whole runs.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace benchtest {

// Starts program (looked up in PATH when it holds no '/') with the arguments (the first is its
// name), standard input at end of file and both output streams in the file output. extra holds
// NAME=value entries that replace or add to this process's environment; it starts in folder, or in
// this process's working folder when that is empty. -1 when it cannot start.
pid_t StartUnattended(std::string const& program, std::vector<std::string> const& arguments,
                      std::vector<std::string> const& extra, std::filesystem::path const& output,
                      std::filesystem::path const& folder = {});

// Ends a server started so (an X server, a compositor) and waits for it: SIGTERM, and SIGKILL for
// one that has not ended on its own 30 s later.
void EndUnattended(pid_t child);

// Waits for the child to end: its exit status, or 128 and the signal that ended it (-1 when there
// is no such child); usage, when given, receives what it used.
int WaitForExit(pid_t child, rusage* usage = nullptr);

} // namespace benchtest

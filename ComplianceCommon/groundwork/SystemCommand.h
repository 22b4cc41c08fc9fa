#pragma once

#include "groundwork/SafeString.h"

// Runs "program arguments" through the system shell from `directory` (when
// it names an existing folder) and waits for it; true when it exited with 0.
// The shell begins with the signals a shell would give it (see
// program_end::ChildSignals), in a process group of its own, and a stop asked
// for while it runs ends its group: passed on to it, then, for what has not
// ended within the stop's grace (program_end::StopGrace), SIGKILL; a tool that
// ends on its own is waited for as it ends. Whatever it leaves when the
// program ends, however it ends, is ended then by the program's keeper.
// The command line is shell syntax: outside text put into it (file names,
// settings) must go through ShellQuote first. The working directory of the
// whole process changes while the command runs and is restored afterwards.
bool oss_system(basic_sv_wrapper<char> const& program, basic_sv_wrapper<char> const& arguments,
                basic_sv_wrapper<char> const& directory);

// `text` as one shell word, taken literally: in single quotes, with each
// single quote written as '\''. A NUL byte cannot travel in a command line
// and throws ZelRunTimeException.
CSafeString ShellQuote(basic_sv_wrapper<char> const& text);

#pragma once
// Moments of the processes a test makes, at the instant the test chooses rather than one it hopes
// for: a process that ends between the open and the read of its state in /proc, a stop that comes
// just as a tool has started. The C library's own calls are taken over in the test binary for it,
// and do nothing else while no moment is asked for.
#include <functional>
#include <string>
#include <sys/types.h>

namespace groundworktest {

// `process`, a child of the test, is killed and reaped the next time its /proc stat file is read
// in this process, after the file was opened and before the read: the read finds it gone.
void EndWhileItsStateIsRead(pid_t process);
// Whether that has happened since.
bool EndedWhileItsStateWasRead();

// `step` runs once a tool this process starts has started (posix_spawn has made it), before the
// program goes on; an empty one ends that.
void AtToolStart(std::function<void()> step);

// `step` runs just before this process, or a process forked from it after this call, removes the
// file `path` (unlink); an empty one ends that.
void BeforeRemoving(std::string path, std::function<void()> step);

} // namespace groundworktest

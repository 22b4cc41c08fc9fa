#pragma once
// Removal of a file or a folder with all it holds by system calls alone, with no memory taken and
// no lock: safe in a signal handler, where the program may be stopped in any function.

// Removes `path` (a file, or a folder with its contents, whose symbolic links are removed, not
// followed); what cannot be removed is left. Folders deeper than a few dozen levels are left.
void RemoveInHandler(const char* path) noexcept;

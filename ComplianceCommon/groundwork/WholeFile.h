#pragma once
// A file that is on the disk whole or not at all. It is written under a name of its own beside
// its own and takes its name only once whole and on the disk, so that a file that breaks off (a
// full disk) never passes for one, and the file it replaces stays as it was until then; what it
// wrote goes. The temporary file is made anew, never opened through whatever stands at its name
// (a link to another file), with the permissions it is given as the umask allows. A failure
// throws std::ios_base::failure naming the file and the system's reason.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

class WholeFile
{
public:
    // `path` is the file's name, `partPath` the one it is written under (never `path` itself).
    WholeFile(std::string path, std::string partPath, mode_t permissions = 0666);
    // Removes what was written unless the file was closed.
    ~WholeFile();
    WholeFile(WholeFile const&) = delete;
    WholeFile& operator=(WholeFile const&) = delete;

    void Write(std::string_view text);
    // On the disk, then under its name, and that name on the disk with the folders that hold it:
    // `folders`, whose entries changed (the file's own folder first). Gives each folder that could
    // not be synced, with the system's reason: the file stays whole under its name all the same
    // (a drop folder the account may not list, a file system that syncs no folders), only its name
    // is at risk of a power loss.
    std::vector<std::pair<std::string, std::string>> Close(std::vector<std::string> const& folders = {});

private:
    std::string m_Path;
    std::string m_PartPath;
    int m_File = -1;
    bool m_Saved = false;
};

#pragma once
// Makes a folder the process's current directory for its lifetime and the one
// before current again afterwards, with user abort held off while it does.
#include "groundwork/SvWrapper.h"

#include <filesystem>

class CPushDirectory
{
public:
    // Throws ZelRunTimeException "Unable to change directory to %s ..." when either step fails.
    explicit CPushDirectory(sv_wrapper directory);
    // Never throws: a failure to return is logged as an error line.
    ~CPushDirectory();
    CPushDirectory(const CPushDirectory&) = delete;
    CPushDirectory& operator=(const CPushDirectory&) = delete;

    std::filesystem::path m_savedDirectory;
};

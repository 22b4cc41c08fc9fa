#pragma once
// The folder of one run's report, made with its "temp" sub-folder for the block files.
#include <filesystem>
#include <vector>

struct SRunFolder {
    std::filesystem::path folder;
    // The folders made for it, itself first, then the parents that were missing, inner ones first.
    std::vector<std::filesystem::path> made;
};

// Creates `folder` itself (with its missing parents) or, when it exists, the first free
// "folder (2)", "folder (3)", ...: a folder that exists belongs to another run, also once
// that run has deleted its "temp". Throws ZelRunTimeException when nothing can be created.
SRunFolder CreateUniqueRunFolder(const std::filesystem::path& folder);

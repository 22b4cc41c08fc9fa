#pragma once
// What benchmatrix is asked to do, read from its command line.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace benchmatrix {

struct MatrixOptions
{
    std::filesystem::path programs; // the programs' folder the rows' paths are below
    std::filesystem::path lists;    // a folder of expectations files, or one file
    unsigned jobs = 1;              // rows run at once
    std::string filter;             // a regular expression a row's name must contain; empty: every row
    bool namesOnly = false;         // print the rows' names and stop
    bool page = true;               // write the HTML page
    std::filesystem::path pageFile; // empty: beside the reports
};

struct ParsedOptions
{
    std::optional<MatrixOptions> options; // none: stop with the text below
    std::string text;                     // the usage, or what is wrong with the command line
    int exitCode = 0;
};

// programFolder: where benchmatrix itself lies, the default programs' folder.
ParsedOptions ParseMatrixOptions(const std::vector<std::string>& arguments, const std::filesystem::path& programFolder);

// Cores this process may run on.
unsigned UsableCores();

} // namespace benchmatrix

#pragma once
// The outside PCIe traffic tool as the bench stands it in (the program
// Platform/tools/pcie_traffic): run with "-stop", it writes the record of its
// traffic into the dump file of its working folder. Its fault is switched on in
// the bench file that ZEL_BENCH names, which the program reads.

#include <string>
#include <vector>

class FaultSwitch;

namespace pcie_traffic {

extern const FaultSwitch kNoDump;

// The dump file's name in the working folder: the backslashes are part of it.
inline constexpr const char* kDumpFile = "C:\\Users\\Public\\USB4\\Traffic\\trafficDump.txt";

// What one run does with its arguments: the exit status, and the message for standard error.
struct ToolRun
{
    int status = 0;
    std::string message;
};
// `benchFile`: ZEL_BENCH's value, empty for none.
ToolRun Run(const std::vector<std::string>& arguments, const std::string& benchFile);

} // namespace pcie_traffic

#include "benchsim/tools/PcieTrafficTool.h"

#include <algorithm>
#include <exception>
#include <fstream>

#include "benchsim/BenchBuilder.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/file/BenchFile.h"

namespace pcie_traffic {

const FaultSwitch kNoDump{
    "tools.pcie_traffic.no_dump",
    "The PCIe traffic tool stops without writing its record into the dump file, so the ASPM L1 test's traffic run "
    "finds the dump empty and reports an error while generating traffic."};

namespace {

constexpr const char* kStop = "-stop";
constexpr const char* kRecord = "pcie_traffic: traffic stopped; the tool's record of the run.\n";

bool NoDumpOn(const std::string& benchFile)
{
    if (benchFile.empty())
        return false;
    const BenchBuilder bench = BenchFile::Read(benchFile);
    const std::vector<const FaultSwitch*>& faults = bench.faults();
    return std::find(faults.begin(), faults.end(), &kNoDump) != faults.end();
}

} // namespace

ToolRun Run(const std::vector<std::string>& arguments, const std::string& benchFile)
{
    if (arguments.size() != 1 || arguments.front() != kStop)
        return {1, "pcie_traffic: the one argument it takes is \"-stop\"" +
                       (arguments.empty() ? std::string() : ", not \"" + arguments.front() + "\"")};
    try {
        if (NoDumpOn(benchFile))
            return {0, {}};
    } catch (const std::exception& error) {
        return {1, std::string("pcie_traffic: ") + error.what()};
    }
    std::ofstream dump(kDumpFile, std::ios::app);
    dump << kRecord;
    if (!dump)
        return {1, std::string("pcie_traffic: cannot write the dump file ") + kDumpFile};
    return {0, {}};
}

} // namespace pcie_traffic

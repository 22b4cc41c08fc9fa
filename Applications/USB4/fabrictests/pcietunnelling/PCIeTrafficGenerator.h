#pragma once
// The link between the PCIe tests and the outside traffic tool: a program the
// operator picks, stopped with "-stop", which writes what it did into the dump
// file. The generator creates the dump file empty when it is made (refusing
// one left over) and deletes it when it goes; an empty dump after a traffic
// run means the tool produced nothing. It starts no traffic itself.
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <filesystem>
#include <fstream>
#include <utility>

// The two directions of traffic over the tunnel; the generator ignores them.
enum TrafficDirection
{
    TRAFFIC_DIRECTION_0 = 0,
    TRAFFIC_DIRECTION_1 = 1,
};

class IPCIeTrafficGenerator
{
public:
    virtual ~IPCIeTrafficGenerator() = default;
    virtual bool startTraffic(TrafficDirection direction) = 0;
    virtual bool startTraffic(TrafficDirection direction, unsigned value) = 0;
    virtual bool stopTraffic() = 0;
    // First: the dump file is empty (second empty then); otherwise its whole content.
    virtual std::pair<bool, CSafeString> checkTrafficDumpFile() = 0;
};

class PCIeTrafficGenerator : public IPCIeTrafficGenerator
{
public:
    // One name of a file in the working folder: on this platform the backslashes are part of it.
    static constexpr const char* kDefaultDumpFile = "C:\\Users\\Public\\USB4\\Traffic\\trafficDump.txt";

    // Throws ZelRunTimeException "Couldn't create dump file." (0x40000000).
    explicit PCIeTrafficGenerator(const sv_wrapper& batchFile);
    PCIeTrafficGenerator(const sv_wrapper& batchFile, const sv_wrapper& dumpFile);
    // Deletes the dump file; one that cannot be deleted is a warning.
    ~PCIeTrafficGenerator() override;
    PCIeTrafficGenerator(const PCIeTrafficGenerator&) = delete;
    PCIeTrafficGenerator& operator=(const PCIeTrafficGenerator&) = delete;

    bool startTraffic(TrafficDirection direction) override;
    bool startTraffic(TrafficDirection direction, unsigned value) override;
    // The tool, as one shell word, with "-stop"; true when it exits with 0.
    bool stopTraffic() override;
    // A dump file that no longer exists throws std::filesystem::filesystem_error.
    std::pair<bool, CSafeString> checkTrafficDumpFile() override;

    // Runs the tool with one argument from the working folder, where the dump file lies.
    bool runBatFile(const sv_wrapper& argument);
    bool createDumpFile();
    void closeDumpFile();
    void resetDumpFile();

    const CSafeString& batchFile() const { return m_batchFile; }
    const std::filesystem::path& dumpFile() const { return m_dumpFile; }

private:
    CSafeString m_batchFile;
    std::filesystem::path m_dumpFile;
    std::ofstream m_dumpStream;
};

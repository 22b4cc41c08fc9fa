#include "fabrictests/pcietunnelling/PCIeTrafficGenerator.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/SystemCommand.h"

#include <sstream>
#include <system_error>

namespace {

constexpr const char* kStopArgument = "-stop";

} // namespace

PCIeTrafficGenerator::PCIeTrafficGenerator(const sv_wrapper& batchFile)
    : PCIeTrafficGenerator(batchFile, sv_wrapper(kDefaultDumpFile))
{
}

PCIeTrafficGenerator::PCIeTrafficGenerator(const sv_wrapper& batchFile, const sv_wrapper& dumpFile)
    : m_batchFile(batchFile), m_dumpFile(dumpFile.str())
{
    if (!createDumpFile())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Couldn't create dump file.");
}

PCIeTrafficGenerator::~PCIeTrafficGenerator()
{
    closeDumpFile();
    std::error_code failure;
    std::filesystem::remove(m_dumpFile, failure);
    if (failure) {
        try {
            CAppState::Log()->Warning("Couldn't delete dump file %s: %s", m_dumpFile.string(), failure.message());
        } catch (...) {
            // Nothing leaves a destructor.
        }
    }
}

bool PCIeTrafficGenerator::startTraffic(TrafficDirection)
{
    return true;
}

bool PCIeTrafficGenerator::startTraffic(TrafficDirection, unsigned)
{
    return true;
}

bool PCIeTrafficGenerator::stopTraffic()
{
    return runBatFile(kStopArgument);
}

bool PCIeTrafficGenerator::runBatFile(const sv_wrapper& argument)
{
    // The operator's path is one shell word, whatever it holds; no folder: the tool runs
    // where the dump file lies. What the run logged is on the console before the tool starts:
    // nothing is shown while it runs.
    FlushOutput(true);
    try {
        return oss_system(ShellQuote(m_batchFile), argument, "");
    } catch (...) {
        return false;
    }
}

bool PCIeTrafficGenerator::createDumpFile()
{
    std::error_code failure;
    // A dump left over from an earlier run is not taken for this run's.
    if (std::filesystem::exists(std::filesystem::symlink_status(m_dumpFile, failure)))
        return false;
    const std::filesystem::path folder = m_dumpFile.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, failure) &&
        !std::filesystem::create_directories(folder, failure))
        return false;
    m_dumpStream = std::ofstream(m_dumpFile, std::ios::out);
    const bool opened = m_dumpStream.is_open();
    if (opened)
        m_dumpStream.close();
    return opened;
}

void PCIeTrafficGenerator::closeDumpFile()
{
    if (m_dumpStream.is_open())
        m_dumpStream.close();
}

void PCIeTrafficGenerator::resetDumpFile()
{
    if (!m_dumpStream.is_open())
        m_dumpStream.open(m_dumpFile, std::ios::out | std::ios::trunc);
    m_dumpStream.clear();
    m_dumpStream.close();
}

std::pair<bool, CSafeString> PCIeTrafficGenerator::checkTrafficDumpFile()
{
    if (std::filesystem::is_empty(m_dumpFile))
        return {true, CSafeString()};
    std::ifstream dump(m_dumpFile, std::ios::in | std::ios::binary);
    if (!dump.is_open())
        return {false, CSafeString()};
    std::ostringstream content;
    content << dump.rdbuf();
    return {false, CSafeString(content.str())};
}

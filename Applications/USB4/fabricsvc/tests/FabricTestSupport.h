#pragma once
// Shared pieces of the fabricsvc tests: an application state whose logger keeps
// every entry, the text of what a call throws, and byte helpers.

#include "LineCapturingLogger.h"
#include "groundwork/TestStatus.h"
#include "groundwork/ZelException.h"
#include "fabricsvc/topology/SwitchRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using LoggedLine = benchtest::LoggedLine;

namespace conformtest {
struct AppStateHarness;
}

// Fixture of the tests that log.
class LoggingTest : public ::testing::Test
{
protected:
    LoggingTest();
    ~LoggingTest() override;

    std::vector<LoggedLine> const& Lines() const;
    void ClearLines();

private:
    std::unique_ptr<conformtest::AppStateHarness> m_harness;
};

// The message f throws, or "" when it throws nothing.
template <typename F>
std::string ThrownText(F&& f)
{
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return {};
}

// The bytes of a traffic object's image.
template <typename Object>
std::vector<std::uint8_t> ImageOf(Object const& object)
{
    std::vector<std::uint8_t> bytes(object.ObjectLength());
    object.ToBuffer(bytes.data());
    return bytes;
}

namespace switchreport {

using Report = std::array<unsigned char, USB4_SWITCH::SWITCH_REPORT_LENGTH>;

inline void PutLittleEndian(Report& report, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        report[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A router two hops down (adapter 1, then 3), index 2, upstream adapter 1,
// adapters 0 to 3: 1 and 2 are lane adapters, 3 is a PCIe down adapter.
inline Report TwoHopRouter()
{
    Report report{};
    report[0] = 1;
    report[1] = 3;
    PutLittleEndian(report, 8, 0x02000000u | (3u << 8) | (1u << 1) | 1u);
    PutLittleEndian(report, 20 + 4 * 1, 0x05000001u);
    PutLittleEndian(report, 20 + 4 * 2, 0xFF000001u);
    PutLittleEndian(report, 20 + 4 * 3, 0x00100101u);
    PutLittleEndian(report, 84 + 8 * 2, (1u << 24) | (1u << 26) | (7u << 16) | (1u << 15) | (1u << 11));
    report[88 + 8 * 2] = 0x10;
    return report;
}

} // namespace switchreport

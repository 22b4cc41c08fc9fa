#include "fabricsvc/hostif/USB4Device.h"

#include "groundwork/ByteOrder.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "fabricsvc/topology/SwitchRecord.h"
#include "groundwork/DoThrow.h"
#include "topology/internal/SwitchReportLayout.h"

namespace {

struct RegisterDefault
{
    EUSB4_REGISTERS entry;
    std::uint32_t offset;
};

constexpr RegisterDefault kRegisterDefaults[] = {
    // Kept for the record; nothing in this system reads them.
    {USB4_REGISTER_ENTRY_32, 0x39904},
    {USB4_REGISTER_ENTRY_33, 0x3990C},
    {USB4_REGISTER_ENTRY_34, 0x39944},
    {USB4_REGISTER_ENTRY_35, 0x18C00},
    {USB4_REGISTER_ENTRY_36, 0x19400},
    {USB4_REGISTER_RX_RING_BASE_LOW, hi_regs::RX_RING_BASE_LOW},
    {USB4_REGISTER_RX_RING_BASE_HIGH, hi_regs::RX_RING_BASE_HIGH},
    {USB4_REGISTER_RX_RING_INDEX, hi_regs::RX_RING_INDEX},
    {USB4_REGISTER_RX_RING_SIZE, hi_regs::RX_RING_SIZE},
    {USB4_REGISTER_RX_RING_CONTROL, hi_regs::RX_RING_CONTROL},
    {USB4_REGISTER_RX_RING_PDF_MASKS, hi_regs::RX_RING_PDF_MASKS},
    {USB4_REGISTER_TX_RING_BASE_LOW, hi_regs::TX_RING_BASE_LOW},
    {USB4_REGISTER_TX_RING_BASE_HIGH, hi_regs::TX_RING_BASE_HIGH},
    {USB4_REGISTER_TX_RING_INDEX, hi_regs::TX_RING_INDEX},
    {USB4_REGISTER_TX_RING_SIZE, hi_regs::TX_RING_SIZE},
    {USB4_REGISTER_TX_RING_CONTROL, hi_regs::TX_RING_CONTROL},
    {USB4_REGISTER_TX_RING_CONTROL_NEXT, hi_regs::TX_RING_CONTROL_NEXT},
    {USB4_REGISTER_TX_RING_COMMON, hi_regs::TX_RING_COMMON},
};

// By command number. 0 to 12 have no user; 13 to 19 serve the host router reset
// (13 is its number of ports).
constexpr std::uint32_t kGeneralPurposeDefaults[USB4Device::kGeneralPurposeCount] = {
    16, 212, 48, 8, 12, 12, 32, 24, 14, 0x20000000, 512, 0x4000, 0x4000,
    2, 0x2FB, 0x3FF, 0x10, 0xF90, 0xF80, 0x4000000,
};

// Graph slots are 0 to 13.
constexpr std::uint32_t kMaxSwitchIndex = 13;

} // namespace

USB4Device::USB4Device()
{
    m_registerOffsets.fill(kOffsetNotSet);
    init();
}

USB4Device::~USB4Device() = default;

void USB4Device::init()
{
    for (RegisterDefault const& row : kRegisterDefaults)
        m_registerOffsets[row.entry] = row.offset;
    for (std::uint32_t command = 0; command < kGeneralPurposeCount; ++command) {
        m_generalPurposeData[command] = kGeneralPurposeDefaults[command];
        m_generalPurposeDataValid[command] = true;
    }
}

std::uint32_t USB4Device::GetRegisterOffset(EUSB4_REGISTERS entry) const
{
    if (entry >= m_registerOffsets.size() || m_registerOffsets[entry] == kOffsetNotSet)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Register offset 0x%x(%d) is not initialized", unsigned(entry),
                                     int(entry));
    return m_registerOffsets[entry];
}

void USB4Device::SetRegisterOffset(EUSB4_REGISTERS entry, std::uint32_t offset)
{
    if (entry >= m_registerOffsets.size())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Register offset 0x%x(%d) is not initialized", unsigned(entry),
                                     int(entry));
    m_registerOffsets[entry] = offset;
}

std::uint32_t USB4Device::GetGeneralPurposeData(std::uint32_t command) const
{
    if (command >= kGeneralPurposeCount || !m_generalPurposeDataValid[command])
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unknown command (%u) in USB4Device::GetGeneralPurposeData()",
                                     command);
    return m_generalPurposeData[command];
}

bool USB4Device::addSwitchToTopologyGraph(const unsigned char* report, USB4_SWITCH** graph, unsigned int capacity)
{
    if (graph == nullptr || capacity == 0 || report == nullptr)
        return false;
    const std::uint32_t descriptor = byteorder::GetLe<std::uint32_t>(report + switch_report::kDescriptorOffset);
    if (switch_report::Valid.Get(descriptor) == 0)
        return false;
    const std::uint32_t index = switch_report::Index.Get(descriptor);
    if (index > kMaxSwitchIndex || index >= capacity
        || switch_report::MaxPort.Get(descriptor) < switch_report::UpstreamPort.Get(descriptor))
        throw TEST_STATUS{TEST_STATUS_ABORT};
    // The topology manager owns the records in the graph; one already in the slot is its to free.
    graph[index] = USB4_SWITCH::FromSwitchReport(report, USB4_SWITCH::SWITCH_REPORT_LENGTH).release();
    return true;
}

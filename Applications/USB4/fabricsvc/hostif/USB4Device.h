#pragma once
// USB4Device: the record of register offsets and general-purpose numbers that
// the rings and the host router reset look up by index, and the builder of
// topology records from switch reports.

#include <array>
#include <cstdint>

struct USB4_SWITCH;

// Entries of the register record. Those of ring 0; the rings add their own
// stride. Entries 0 to 31 and 51 are never set.
enum EUSB4_REGISTERS : std::uint32_t {
    USB4_REGISTER_ENTRY_32 = 32,
    USB4_REGISTER_ENTRY_33 = 33,
    USB4_REGISTER_ENTRY_34 = 34,
    USB4_REGISTER_ENTRY_35 = 35,
    USB4_REGISTER_ENTRY_36 = 36,
    USB4_REGISTER_RX_RING_BASE_LOW = 37,
    USB4_REGISTER_RX_RING_BASE_HIGH = 38,
    USB4_REGISTER_RX_RING_INDEX = 39,
    USB4_REGISTER_RX_RING_SIZE = 40,
    USB4_REGISTER_RX_RING_CONTROL = 41,
    USB4_REGISTER_RX_RING_PDF_MASKS = 42,
    USB4_REGISTER_TX_RING_BASE_LOW = 43,
    USB4_REGISTER_TX_RING_BASE_HIGH = 44,
    USB4_REGISTER_TX_RING_INDEX = 45,
    USB4_REGISTER_TX_RING_SIZE = 46,
    USB4_REGISTER_TX_RING_CONTROL = 47,
    USB4_REGISTER_TX_RING_CONTROL_NEXT = 48,
    USB4_REGISTER_TX_RING_COMMON = 49,
    USB4_REGISTER_HOST_ROUTER_RESET_50 = 50,
    USB4_REGISTER_ENTRY_51 = 51,
    USB4_REGISTER_HOST_ROUTER_RESET_52 = 52,
    USB4_REGISTER_HOST_ROUTER_RESET_53 = 53,
    USB4_REGISTER_COUNT = 54,
};

class USB4Device
{
public:
    static constexpr std::uint32_t kOffsetNotSet = 0xFFFFFFFF;
    static constexpr std::uint32_t kGeneralPurposeCount = 20;

    USB4Device();
    virtual ~USB4Device();
    USB4Device(const USB4Device&) = default;
    USB4Device& operator=(const USB4Device&) = default;

    // Both throw for an entry or command that has no value.
    std::uint32_t GetRegisterOffset(EUSB4_REGISTERS entry) const;
    std::uint32_t GetGeneralPurposeData(std::uint32_t command) const;
    // Gives an entry an offset. The system sets none beyond the defaults; the
    // tests of the host router reset do, to reach its later steps.
    void SetRegisterOffset(EUSB4_REGISTERS entry, std::uint32_t offset);

    // Builds the record a 212-byte switch report describes into graph[index];
    // false, with nothing changed, for a null graph or report, a capacity of 0 or
    // a report not marked valid. A bad index or port count throws the bare abort status.
    virtual bool addSwitchToTopologyGraph(const unsigned char* report, USB4_SWITCH** graph, unsigned int capacity);

private:
    void init();

    std::array<std::uint32_t, USB4_REGISTER_COUNT> m_registerOffsets;
    std::array<std::uint32_t, kGeneralPurposeCount> m_generalPurposeData{};
    std::array<bool, kGeneralPurposeCount> m_generalPurposeDataValid{};
};

#pragma once
// One PCI function of the bench's PCI tree: its configuration space with the
// bits software may change, modelled from the PCI and PCI Express register
// definitions (read-only fields, write-1-to-clear status bits, BARs that
// answer a size probe, bridge bus numbers and windows, capability lists).

#include "benchsim/pci/PciAddress.h"
#include "benchsim/pci/PciRegisters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class PciFunctionKind {
    HostBridge,                    // conventional PCI, 256-byte space
    Endpoint,                      // PCI Express endpoint
    IntegratedEndpoint,            // root complex integrated endpoint
    RootPort,                      // bridges from here on
    UpstreamPort,
    DownstreamPort,
};

// The kind's name in bench files and descriptions ("rootPort").
const char* PciFunctionKindName(PciFunctionKind kind);
std::optional<PciFunctionKind> PciFunctionKindNamed(std::string_view name);

// A memory BAR. A 64-bit BAR takes two BAR slots.
struct PciBar
{
    std::uint64_t size = 0; // a power of two, at least 16
    std::uint64_t address = 0;
    bool is64Bit = true;
    bool prefetchable = false;
};

// The Precision Time Measurement capability of a function, as it powers on.
struct PciPtmSpec
{
    std::uint8_t version = 1;
    bool requester = true;
    bool responder = true;
    bool root = false;
    bool enabled = false;
    bool rootSelect = false;
    bool rootSelectWritable = true;
};

// Where the standard capabilities of a PCI Express function lie; a place not
// given is the first one free from 0x40, in the order power management, MSI.
struct PciCapabilityPlaces
{
    std::uint32_t express = 0x60;
    std::optional<std::uint32_t> powerManagement;
    std::optional<std::uint32_t> msi;
};

// The standard capabilities' places laid out. Throws PciLayoutError for a
// capability that overlaps another or leaves the conventional space.
struct PciCapabilityLayout
{
    std::uint32_t express;
    std::uint32_t powerManagement;
    std::uint32_t msi;
};
enum class PciCapabilityKind { Express, PowerManagement, Msi };
const char* PciCapabilityKindName(PciCapabilityKind kind);

class PciLayoutError : public std::invalid_argument
{
public:
    PciLayoutError(PciCapabilityKind which, const std::string& what) : std::invalid_argument(what), m_Which(which) {}
    // The capability that does not fit.
    PciCapabilityKind which() const noexcept { return m_Which; }

private:
    PciCapabilityKind m_Which;
};
PciCapabilityLayout LayOutCapabilities(PciCapabilityPlaces const& places);

struct PciFunctionSpec
{
    PciAddress address;
    PciFunctionKind kind = PciFunctionKind::Endpoint;
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint32_t classCode = 0; // 24 bits; bridges and host bridges take their own when 0
    std::uint8_t revision = 0;
    std::uint16_t subsystemVendorId = 0;
    std::uint16_t subsystemId = 0;
    std::vector<PciBar> bars;
    std::uint8_t secondaryBus = 0; // bridges
    std::uint8_t subordinateBus = 0;
    std::uint8_t linkWidth = 4;
    std::uint8_t linkSpeed = 3; // 8 GT/s
    bool linkUp = true;         // root and downstream ports: the far side trained
    PciCapabilityPlaces capabilities;
    std::uint8_t aspmSupport = pci_regs::kAspmL0sL1; // Link Capabilities' ASPM Support
    std::uint8_t maxPayloadField = pci_regs::kPayloadField256; // Device Capabilities' Max Payload Size Supported
    // Host bridges: a vendor-specific capability, the list's only entry.
    bool capabilityList = false;
    // Found below a tunnel: BARs unassigned at power-on, until the operating
    // system sets the function up when it finds it (configure()).
    bool systemConfigures = false;
    // Extended capabilities from 0x100, in this order; of LTR, ACS and FPB
    // the value of the register after the header as the function powers on.
    bool aer = false;
    std::optional<PciPtmSpec> ptm;
    std::optional<std::uint32_t> ltr;
    std::optional<std::uint32_t> acs;
    std::optional<std::uint32_t> fpb;
    bool l1PmSubstates = false;
};

class PciFunction
{
public:
    // Throws std::invalid_argument for a spec the registers cannot hold (an
    // address out of range, too many BARs, a BAR size that is not a power of
    // two, a bridge whose bus range is empty or starts at or below its own bus).
    explicit PciFunction(PciFunctionSpec const& spec);

    PciAddress address() const { return m_Address; }
    PciFunctionKind kind() const { return m_Kind; }
    bool isBridge() const;
    // A root or downstream port: the upstream end of a link.
    bool isDownstreamPort() const;
    std::uint32_t spaceSize() const { return m_SpaceSize; }

    // False when the bytes pass the function's space.
    bool read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const;
    std::uint32_t readDword(std::uint32_t offset) const;
    // A dword write as the hardware takes it: read-only bits keep their
    // value, write-1-to-clear bits clear where a 1 is written. False when
    // the dword passes the space.
    bool writeDword(std::uint32_t offset, std::uint32_t value);

    // Back to its power-on content. `keepCommand`: Command keeps what software set.
    void reset(bool keepCommand = false);
    // For a function the operating system sets up: as it leaves one it found,
    // memory space and bus master enabled, the bench's BAR addresses
    // assigned, a slot's data link layer state changes and hot plug reported.
    void configure();

    // Bridges: the bus range below, as software last programmed it.
    std::uint8_t secondaryBus() const;
    std::uint8_t subordinateBus() const;
    bool inSecondaryBusReset() const;
    // Ports: whether link disable is set, and the link's state as the
    // data-link-layer-active bit reports it.
    bool linkDisabled() const;
    void setLinkActive(bool active);

    void setMultiFunction(bool multiFunction);
    // Offset of the PCI Express capability; none for conventional functions.
    std::optional<std::uint32_t> expressCapability() const { return m_Express; }
    std::uint16_t linkControl() const;
    // PTM Enable; false without a PTM capability.
    bool ptmEnabled() const;
    std::optional<std::uint32_t> ptmCapability() const { return m_Ptm; }
    // The offset of an extended capability; none when the function has none.
    std::optional<std::uint32_t> extendedCapability(std::uint16_t id) const;
    // Sets the error bits in AER's Correctable Error Status; nothing without AER.
    void reportCorrectableError(std::uint32_t errors);

private:
    void put8(std::uint32_t offset, std::uint8_t value, std::uint8_t writable = 0, std::uint8_t clear = 0);
    void put16(std::uint32_t offset, std::uint16_t value, std::uint16_t writable = 0, std::uint16_t clear = 0);
    void put32(std::uint32_t offset, std::uint32_t value, std::uint32_t writable = 0, std::uint32_t clear = 0);
    std::uint16_t get16(std::uint32_t offset) const;

    // `assigned`: the addresses are in place at power-on.
    void buildBars(std::vector<PciBar> const& bars, unsigned barSlots, bool assigned);
    void buildHostBridgeCapability();
    void buildBridgeWindows(PciFunctionSpec const& spec);
    void buildCapabilities(PciFunctionSpec const& spec);
    void buildExtendedCapabilities(PciFunctionSpec const& spec);

    PciAddress m_Address;
    PciFunctionKind m_Kind;
    std::uint32_t m_SpaceSize;
    std::optional<std::uint32_t> m_Express;
    std::optional<std::uint32_t> m_Aer;
    std::optional<std::uint32_t> m_Ptm;
    std::vector<PciBar> m_Bars;
    bool m_SystemConfigures = false;
    std::array<std::uint8_t, pci_regs::kExpressSpace> m_Bytes{};
    std::array<std::uint8_t, pci_regs::kExpressSpace> m_Writable{};
    std::array<std::uint8_t, pci_regs::kExpressSpace> m_WriteOneToClear{};
    std::array<std::uint8_t, pci_regs::kExpressSpace> m_PowerOn{};
};

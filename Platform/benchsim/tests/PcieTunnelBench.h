#pragma once
// PCIe tunnelled through a bench fabric, as the model tests drive it: a host
// and a device router with PCIe adapters 8 (and the chapter 11 capability
// layout), the control requests that bring the tunnel up, and the host's
// PCI tree read and written as the operating system would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RouterClient.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/pci/PciRegisters.h"
#include "benchsim/pci/PciTree.h"

namespace pcietunnelbench {

using namespace fabric;
using namespace regs;
using fields::Get;
using fields::Make;

inline const Route kPcieTunnelHost{};
inline const Route kDevice{1};
inline constexpr std::uint8_t kLane = 1;
inline constexpr std::uint8_t kPcie = 8;
inline constexpr std::uint16_t kHop8 = 2 * 8;

inline PciAddress At(const char* text)
{
    return PciAddress::Parse(text).value();
}

// [Host] PCIe down 8
//   1 |
// [Device] PCIe up 8, one endpoint 8086:1234
inline BenchBuilder Tunnelled()
{
    BenchBuilder builder;
    builder.host().withPcie(kPcie).device(0, 1).withPcie(kPcie).withPcieEndpoint(0x8086, 0x1234, 0x0C0330);
    return builder;
}

class PcieTunnelTest : public ::testing::Test
{
protected:
    void Make(const char* fault = nullptr) { Make(Tunnelled(), fault); }
    void Make(BenchBuilder builder, const char* fault = nullptr)
    {
        m_Bench.make(builder, fault);
        m_Bench.control().enumerate(kDevice);
        m_Bench.clock().advance(model::kRouterReadyTime);
    }

    PciTree& Tree() { return PciTree::Of(m_Bench.bench()); }
    bool Listed(const char* at)
    {
        const std::vector<PciAddress> listed = Tree().rescan();
        return std::find(listed.begin(), listed.end(), At(at)) != listed.end();
    }
    std::uint32_t Read(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address)
    {
        return m_Bench.control().readDword(route, space, adapter, address).value();
    }
    void Write(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address, std::uint32_t value)
    {
        ASSERT_TRUE(m_Bench.control().writeDword(route, space, adapter, address, value));
    }
    std::uint32_t Ltssm(const Route& route)
    {
        return Get(Read(route, Space::Adapter, kPcie, model::kProtocolCapability), ADP_PCIE_CS_0_LTSSM_MASK);
    }
    void Hop(const Route& route, std::uint8_t from, std::uint8_t to)
    {
        Write(route, Space::Path, from, kHop8,
              PATH_CS_0_VALID | fields::Make(PATH_CS_0_OUTPUT_ADAPTER_MASK, to) | 8);
    }
    void SetPathEnable(const Route& route, bool on)
    {
        const std::uint32_t first = Read(route, Space::Adapter, kPcie, model::kProtocolCapability);
        Write(route, Space::Adapter, kPcie, model::kProtocolCapability,
              on ? first | ADP_PROTOCOL_CS_0_ENABLE : first & ~ADP_PROTOCOL_CS_0_ENABLE);
    }
    // What a connection manager does to bring the tunnel up.
    void BringUp()
    {
        Write(kDevice, Space::Router, 0, ROUTER_CS_5, Read(kDevice, Space::Router, 0, ROUTER_CS_5) | ROUTER_CS_5_PTO);
        Hop(kPcieTunnelHost, kPcie, kLane);
        Hop(kPcieTunnelHost, kLane, kPcie);
        Hop(kDevice, kLane, kPcie);
        Hop(kDevice, kPcie, kLane);
        SetPathEnable(kDevice, true);
        SetPathEnable(kPcieTunnelHost, true);
    }

    RouterBench m_Bench;
};

// The chapter 11 layout: the PCI Express capability at 0x40, AER and PTM
// from 0x100, the host's ports PTM-enabled at power-on.
inline PcieFunctionLayout ChapterLayout(bool ptmEnabled)
{
    PcieFunctionLayout layout;
    layout.capabilities.express = 0x40;
    layout.aer = true;
    layout.ptm = PciPtmSpec{};
    layout.ptm->enabled = ptmEnabled;
    return layout;
}

// [Host] PCIe down 8, chapter 11 layout
//   1 |
// [Device] PCIe up 8, one endpoint 8086:1234, chapter 11 layout
inline BenchBuilder LaidOut(RouterSpec device = {})
{
    RouterSpec host;
    host.pcie = ChapterLayout(true);
    device.pcie = ChapterLayout(false);
    BenchBuilder builder;
    builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).withPcie(kPcie);
    builder.device(0, 1, device).withPcie(kPcie).withPcieEndpoint(0x8086, 0x1234, 0x0C0330);
    return builder;
}

inline const PciAddress kHostPort = PciAddress{0, 2, 1, 0};
inline const PciAddress kDeviceUpstream = PciAddress{0, 3, 0, 0};
inline const PciAddress kEndpoint = PciAddress{0, 5, 0, 0};
inline constexpr std::uint32_t kLinkControl = 0x50;
inline constexpr std::uint32_t kPtmAt = 0x130;

class PcieLinkTest : public PcieTunnelTest
{
protected:
    void MakeUp(const char* fault = nullptr, RouterSpec device = {})
    {
        Make(LaidOut(device), fault);
        BringUp();
        Tree().rescan();
    }
    std::uint32_t Config(PciAddress at, std::uint32_t offset)
    {
        std::uint8_t bytes[4] = {};
        if (!Tree().read(at, offset, bytes, 4))
            return 0xDEADBEEF;
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
    }
    void SetConfig(PciAddress at, std::uint32_t offset, std::uint32_t value)
    {
        ASSERT_TRUE(Tree().write(at, offset, value));
    }
    void Idle() { m_Bench.clock().advance(std::chrono::milliseconds(5)); }
    bool Logged(const std::string& text)
    {
        return !m_Bench.bench().events().select([&](const BenchEvent& e) {
            return e.text.find(text) != std::string::npos;
        }).empty();
    }
};

} // namespace pcietunnelbench

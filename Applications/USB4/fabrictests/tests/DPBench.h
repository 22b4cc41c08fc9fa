#pragma once
// The chapter 10 fixture in the test process on a drawn DP bench: the HAL on
// it as a suite leaves it, the fixture of a set-up type initialised (routers
// enumerated, the link configured, TMU on), and the bench's DP adapters
// within reach. The clock moves on by a millisecond at every reading unless a
// test sets a finer step.
//
//   [Host] v1: DP IN 6 and 7 (a DP source behind each), USB3 down 9
//     1 | Gen 3 x2
//   [Device] v2: DP OUT 5 (a DP reference sink) and 8, USB3 up 9
#include "HalBench.h"

#include "fabrictests/dptunnelling/DPTunneling.h"

#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/FabricSpec.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <memory>
#include <vector>

inline constexpr std::uint8_t kBenchDpIn = 6;
inline constexpr std::uint8_t kBenchSecondDpIn = 7;
inline constexpr std::uint8_t kBenchDpOut = 5;
inline constexpr std::uint8_t kBenchSecondDpOut = 8;

// What a test changes of the bench above.
struct DPBenchDrawing
{
    using Refine = std::function<void(fabric::ProtocolAdapterSpec&)>;
    DPBenchDrawing& fault(const char* name)
    {
        m_Faults.push_back(name);
        return *this;
    }
    // Refines the DP OUT adapter 5, or the DP IN adapter 6.
    DPBenchDrawing& dpOut(Refine refine)
    {
        m_DpOut = std::move(refine);
        return *this;
    }
    DPBenchDrawing& dpIn(Refine refine)
    {
        m_DpIn = std::move(refine);
        return *this;
    }
    DPBenchDrawing& link(const fabric::LinkSpec& link)
    {
        m_Link = link;
        return *this;
    }
    DPBenchDrawing& versions(unsigned host, unsigned device)
    {
        m_HostVersion = host;
        m_DeviceVersion = device;
        return *this;
    }

    std::vector<const char*> m_Faults;
    Refine m_DpOut;
    Refine m_DpIn;
    fabric::LinkSpec m_Link;
    unsigned m_HostVersion = 1;
    unsigned m_DeviceVersion = 2;
};

class DPBenchTest : public HalTest
{
protected:
    DPBenchTest();
    ~DPBenchTest() override;

    void Install(const DPBenchDrawing& drawing = DPBenchDrawing());
    // A fresh fixture of the set-up type, initialised on the bench.
    DPTunneling& Fixture(SETUP_TYPE type = DC_HOST_DFP1_DPIN_01);
    // A dword of a DP adapter's capability on the bench (index as the fixture's registers count it).
    unsigned int ReadDp(const char* route, std::uint8_t adapter, std::uint16_t index) const;
    // The position in the log of the first line holding the text (the log's size when none does).
    std::size_t PositionOf(const std::string& text) const;
    fabric::Fabric& TheFabric() const;
    // The operator's hands on the bench's DP equipment ("dp_plug" and the like, Platform/benchsim).
    void Act(const std::string& action, const std::map<std::string, std::string>& arguments);

    std::unique_ptr<DPTunneling> m_Dp;
};

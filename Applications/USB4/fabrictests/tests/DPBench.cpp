/*
 * Builds a host and one device with two DP adapters each, and runs the DP tunnelling fixture on
 * them. A test calls Install with its drawing first and Fixture second, then reads registers,
 * searches the log or triggers operator actions. The fixture holds references into the HAL's
 * routers, so it is dropped before each new bench and on destruction.
 */
#include "DPBench.h"

#include "benchsim/fabric/Fabric.h"
#include "benchsim/operator/OperatorActions.h"
#include "fabricsvc/hal/HALConfigSpace.h"

#include <chrono>

namespace {

// Where the bench's DP adapters keep their capability.
constexpr std::uint16_t kDpCapability = 0x10;

} // namespace

DPBenchTest::DPBenchTest() { m_Clock.setStep(std::chrono::microseconds(10)); }

// The fixture's routers refer to the HAL's: they go before it.
DPBenchTest::~DPBenchTest() { m_Dp.reset(); }

void DPBenchTest::Install(const DPBenchDrawing& drawing)
{
    m_Dp.reset();
    // Stands in for an adapter hook the drawing leaves empty, so the builder is never handed an
    // empty function.
    const auto keep = [](fabric::ProtocolAdapterSpec&) {};
    BenchBuilder builder;
    builder.host().version(drawing.m_HostVersion).withDpIn(kBenchDpIn).adapterSpec(drawing.m_DpIn ? drawing.m_DpIn : keep)
        .withDpIn(kBenchSecondDpIn).withUsb3(9);
    builder.device(0, 1).link(drawing.m_Link).version(drawing.m_DeviceVersion).withDpSink(kBenchDpOut)
        .adapterSpec(drawing.m_DpOut ? drawing.m_DpOut : keep).withDpOut(kBenchSecondDpOut).withUsb3(9);
    for (const char* fault : drawing.m_Faults)
        builder.fault(fault);
    // The clock does not tick while the bench is being initialised.
    m_Clock.m_Ticking = false;
    InitOn(builder);
    m_Clock.m_Ticking = true;
}

DPTunneling& DPBenchTest::Fixture(SETUP_TYPE type)
{
    m_Dp = std::make_unique<DPTunneling>(type);
    m_Dp->initTest(false);
    // Drops what initTest logged, so tests see only their own lines.
    m_State.Clear();
    return *m_Dp;
}

unsigned int DPBenchTest::ReadDp(const char* route, std::uint8_t adapter, std::uint16_t index) const
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, adapter, "PORT", static_cast<unsigned short>(kDpCapability + index),
                                           &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

// Returns the number of lines when the text is absent, so a missing line sorts after every found
// one.
std::size_t DPBenchTest::PositionOf(const std::string& text) const
{
    const std::vector<std::string> lines = Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return lines.size();
}

void DPBenchTest::Act(const std::string& action, const std::map<std::string, std::string>& arguments)
{
    const std::string prompt = "the test";
    const std::vector<std::string> captures;
    TheBench().attachment<OperatorActions>().run(OperatorActionCall{action, prompt, arguments, captures});
}

fabric::Fabric& DPBenchTest::TheFabric() const { return *TheBench().find<fabric::Fabric>(); }

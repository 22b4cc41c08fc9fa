#include "USB3Bench.h"

#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"

#include "benchsim/xhci/XhciController.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALConfigSpace.h"

#include <chrono>

namespace usb3bench {

BenchBuilder HostAndDevice(bool hostDual, bool deviceDual, UsbDeviceSpec device, unsigned hostLane)
{
    XhciControllerConfig xhci;
    xhci.pci = kXhci;
    xhci.usb2Ports = 0;
    xhci.usb3Ports = 2;
    BenchBuilder builder;
    builder.xhci(xhci).host().version(2).withUsb3(kHostDown);
    if (!hostDual)
        builder.usb3SingleLane();
    builder.withUsb3Down(kHostDown + 1).usb3RootPortsOf(kXhci).device(0, hostLane).version(2).withUsb3(kDeviceUp);
    if (!deviceDual)
        builder.usb3SingleLane();
    builder.usb3Device(std::move(device)).heldByUsb4Host(kXhci, "PNP0D15");
    return builder;
}

AnalyzerSetup Usb3AnalyzerComputer()
{
    AnalyzerSetup setup = analyzerbench::AnalyzerComputer();
    setup.files[analyzerbench::kLecroy + "usb3.rec"] = "19=0\n14=1\n";
    for (const char* script : {"USB3TunnelLinkInitLFPS.vse", "USB3TunnelLinkInitOrderedSet.vse",
                               "USB3TunnelLinkInitSequence.vse", "USB3TunnelLFPSWarmReset.vse", "TD.9.006.vse",
                               "TD.9.008.vse"})
        setup.files[analyzerbench::kLecroy + script] = "judged by the bench";
    return setup;
}

std::string Usb3Vif(std::optional<unsigned> tunneled, std::optional<unsigned> native)
{
    using namespace vifsample;
    std::string fields = TextField("Port_Label", "USB4 Port 1") + VifField("USB4_Max_Speed", 1) + VifField("USB4_Num_Retimers", 0);
    if (tunneled)
        fields += VifField("USB4_Max_USB3_Tunneling_Speed", *tunneled);
    if (native)
        fields += VifField("Host_Speed", *native) + VifField("Device_Speed", *native);
    return "<vif:Component>" + fields + "</vif:Component>";
}

} // namespace usb3bench

USB3OnBench::USB3OnBench() { analyzerbench::CopyLocalAnalyzerFiles(m_Working.Path()); }

USB3OnBench::~USB3OnBench()
{
    if (m_Initialised)
        USB4CleanupUSB3Tunneled(&m_SuiteVif);
}

void USB3OnBench::Bench(BenchBuilder builder, const AnalyzerSetup& setup)
{
    // A test that tries several benches ends the suite on the one before.
    if (m_Initialised)
        USB4CleanupUSB3Tunneled(&m_SuiteVif);
    m_Initialised = false;
    Install(setup, std::move(builder));
    Clock::sleep_for(std::chrono::seconds(1));
    // The suite's initialisation makes its own helper.
    CAppState::RemoveHelper();
    ASSERT_EQ(USB4InitUSB3Tunneled(0, &m_SuiteVif, 0, 2, 6, 0, 5, 0), 1u);
    m_Initialised = true;
    m_State.Clear();
}

std::unique_ptr<USB3Tunneling> USB3OnBench::Initialised(SETUP_TYPE type, const std::string& vif,
                                                        AnalyzerUsageType usage)
{
    auto fixture = std::make_unique<USB3Tunneling>(type, Vif(vif), 1, usage);
    fixture->initTest(usage);
    return fixture;
}

std::uint32_t USB3OnBench::Peek(const char* route, unsigned adapter, const char* space, unsigned dword) const
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, static_cast<unsigned char>(adapter), space,
                                           static_cast<unsigned short>(dword), &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

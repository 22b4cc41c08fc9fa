#pragma once
// The chapter 9 tests' bench: the host's xHCI (its USB 3 root ports the links of the host
// router's USB3 Down adapters), the USB4 routers with their USB3 adapters and the USB devices
// behind them, the analyzer computer with the chapter's recordings and scripts, and the suite's
// initialisation for tunnelled USB3 (the xHCI stack, the HAL). VIFs name the product's USB 3.2
// speeds.
//
//   [Host]   USB3 Down 6 (root port 1 of the xHCI), USB3 Down 7
//     1 |  Gen 3 x2
//   [Device] USB3 Up 5, behind it a Gen 2x1 compliance device
#include "BenchRoutes.h"
#include "AnalyzerBench.h"
#include "VifSamples.h"
#include "WorkingDirectory.h"

#include "benchsim/pci/PciAddress.h"
#include "benchsim/xhci/UsbDeviceSpec.h"
#include "fabrictests/setup/SetupTypes.h"

#include <memory>
#include <optional>
#include <string>

class CVendorInfoFile;
class USB3Tunneling;

namespace usb3bench {

// The host's xHCI.
inline const PciAddress kXhci{0, 0, 0x0d, 0};
// The routes every test bench names (BenchRoutes.h), one definition in both namespaces.
using ::kDeviceRoute;
using ::kHostRoute;
inline constexpr unsigned kHostDown = 6;
inline constexpr unsigned kDeviceUp = 5;

// The host with its xHCI and USB3 Down adapters 6 and 7, the device at its lane adapter
// `hostLane` with USB3 Up adapter 5 and the given USB device behind it; each end at Gen 2x2
// unless dual is false.
BenchBuilder HostAndDevice(bool hostDual = true, bool deviceDual = false,
                           UsbDeviceSpec device = UsbDeviceSpec::Compliance(UsbSpeed::Gen2x1), unsigned hostLane = 1);
// The analyzer computer with the chapter's recording options and the scripts on it.
AnalyzerSetup Usb3AnalyzerComputer();
// A component whose tunnelled USB 3.2 maximum and native speeds take the VIF's values 0 to 4;
// nothing leaves the field out.
std::string Usb3Vif(std::optional<unsigned> tunneled, std::optional<unsigned> native = 4);

} // namespace usb3bench

class USB3OnBench : public AnalyzerTest
{
protected:
    USB3OnBench();
    ~USB3OnBench() override;

    // Installs the bench and initialises the suite for tunnelled USB3 on it.
    void Bench(BenchBuilder builder, const AnalyzerSetup& setup = usb3bench::Usb3AnalyzerComputer());
    CVendorInfoFile* Vif(const std::string& body) { return const_cast<CVendorInfoFile*>(&m_Vifs.Open(body)); }
    // The fixture for the set-up type on the VIF's component 1, its routers built (initTest).
    std::unique_ptr<USB3Tunneling> Initialised(SETUP_TYPE type, const std::string& vif = usb3bench::Usb3Vif(4),
                                               AnalyzerUsageType usage = USAGE_DIRECT_CONNECT);
    // A dword of a router's or an adapter's space as the bench holds it.
    std::uint32_t Peek(const char* route, unsigned adapter, const char* space, unsigned dword) const;

    VifFiles m_Vifs;
    CVendorInfoFile* m_SuiteVif = nullptr;
    bool m_Initialised = false;

private:
    // The working folder, with the test computer's copies of the analyzer's scripts.
    ScratchFolder m_Working;
    ScopedWorkingDirectory m_InWorking{m_Working.Path()};
};

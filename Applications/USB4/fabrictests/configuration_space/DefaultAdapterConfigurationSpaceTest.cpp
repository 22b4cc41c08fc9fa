// TD 8.002: every adapter of a router no connection manager has configured
// carries the capabilities its type requires, in order, and holds the default
// values in its basic registers, its capabilities and its reserved fields;
// link state is compared with the link partner and with lane 0 of the port.
#include "fabrictests/configuration_space/AdapterDefaults.h"
#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/configuration_space/FrameAnalyzer.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "procedures/internal/LinkFields.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"
#include "tracelink/manager/AnalyzersManager.h"

#include <algorithm>

namespace td8_002 {

using namespace adapterdefaults;

// The route string given to the register and port lookups that address the host router; other
// routes come from enumeration.
constexpr const char* kHostRoute = "0 0 0 0 0 0 0";
// Bits 19:14 of router dword 1. cfgspace::FieldValue hands back the field shifted down to bit 0,
// so six bits give 0 to 63 and the number always fits an unsigned char.
constexpr std::uint32_t kMaxAdapterMask = 0x000FC000;
// Bits 13:8 of the same router dword, again 0 to 63. It is applied to the router under test and to
// the compliance device behind it.
constexpr std::uint32_t kUpstreamAdapterMask = 0x00003F00;
constexpr std::uint32_t kAdapterTypeMask = 0x00FFFFFF;
constexpr std::uint32_t kTypeProtocolMask = 0x00FF0000;
constexpr std::uint32_t kVendorProtocol = 0xFF;
constexpr std::uint32_t kNextCapabilityMask = 0x000000FF;
constexpr std::uint32_t kLinkSpeedMask = 0x000F0000;
constexpr std::uint32_t kLinkWidthMask = 0x03F00000;
constexpr std::uint32_t kTnsBit = 1u << 1;
// Value preset before a read so that "no notification arrived" can be told from a notification's
// event code.
constexpr EUSB4EventCode kReadResponse = static_cast<EUSB4EventCode>(255);

// What each kind of protocol adapter capability requires where it belongs and where it does not.
struct ProtocolKind
{
    // A plain function pointer, so a row can use helpers from AdapterDefaults.h and the small
    // predicates below alike. Exactly one of the two assertions applies for a given adapter type.
    bool (*matches)(EUSB4AdapterType);
    EUSB4_Assertions required;
    EUSB4_Assertions elsewhere;
};
bool IsDpIn(EUSB4AdapterType type) { return type == ADAPTER_TYPE_DP_IN; }
bool IsDpOut(EUSB4AdapterType type) { return type == ADAPTER_TYPE_DP_OUT; }
bool IsDpOutAux(EUSB4AdapterType type) { return type == ADAPTER_TYPE_DP_OUT_AUX; }
// This table decides both which types are tested (IsProtocolTested) and which assertions fail when
// an adapter has too many protocol capabilities. Adding a row therefore widens the test as well;
// the zero-capability branch of verifySingleProtocolAdapterCapability picks its assertion
// separately and has to be kept in step.
constexpr ProtocolKind kProtocolKinds[] = {
    {IsPcie, USB4AssertionOf("8.2.2.11"), USB4AssertionOf("8.2.2.12")},
    {IsDpIn, USB4AssertionOf("8.2.2.13"), USB4AssertionOf("8.2.2.14")},
    {IsDpOut, USB4AssertionOf("8.2.2.15"), USB4AssertionOf("8.2.2.16")},
    {IsDpOutAux, USB4AssertionOf("8.2.2.20"), USB4AssertionOf("8.2.2.21")},
    {IsUsb3GenX, USB4AssertionOf("8.2.2.17"), USB4AssertionOf("8.2.2.18")},
    {IsUsb3GenT, USB4AssertionOf("8.2.2.22"), USB4AssertionOf("8.2.2.23")},
};

// A protocol adapter capability on an adapter that is no protocol adapter breaks these too.
constexpr EUSB4_Assertions kProtocolCapabilityElsewhere[] = {
    USB4AssertionOf("8.2.2.14"), USB4AssertionOf("8.2.2.16"), USB4AssertionOf("8.2.2.18"),
    USB4AssertionOf("8.2.2.21"), USB4AssertionOf("8.2.2.23")};

// Derived from the table rather than from a list of its own. Lane and host interface adapters are
// not meant to reach it, since VerifyCapabilityPresences deals with them first.
bool IsProtocolTested(EUSB4AdapterType type)
{
    return std::any_of(std::begin(kProtocolKinds), std::end(kProtocolKinds),
                       [type](const ProtocolKind& kind) { return kind.matches(type); });
}

CSafeString TypeText(EUSB4AdapterType type, bool withDirection) { return common::HALAdapterTypeFormatString(type, withDirection); }

// Compares presence with expectation, giving four outcomes: present and required, or absent and
// not required, passes; the two mismatches fail against the requirement the caller chose. The
// caller must pass the assertion that fits the value of required, because this function does not
// check that the two belong together.
void verifyCapabilityPresence(const ConfigurationSpaceAccess& access, ECapabilityID id, EUSB4AdapterType type,
                              unsigned adapter, bool required, EUSB4_Assertions requirement)
{
    // The lookup takes no route or adapter number, so it relies on the getCapabilities call
    // VerifyAdapter made earlier on the same access object.
    const bool present = access.getCapabilityIndex(id).has_value();
    const CSafeString name = CUSB4Texts::CapabilityIDStr(id);
    // All protocol adapters share one capability id, so the adapter type is put in front to tell
    // them apart in the log. For other ids the prefix stays empty.
    const CFormattedString prefix = id == PROTOCOL_ADAPTER_CAPABILITY
                                        ? CFormattedString("%s ", TypeText(type, false).get())
                                        : CFormattedString();
    if (present && required) {
        LogPass("Verified that %s%s (%u) is present on adapter %u.", prefix.Text(), name.get(), unsigned(id), adapter);
    } else if (present) {
        const char* kind = id == LANE_CAPABILITY || id == TMU_CAPABILITY || id == USB4_PORT_CAPABILITY ? "Lane" : "Protocol";
        LogRequirementFailure(requirement, "Invalid %s (%u) was found, adapter %u. (Should only be found on %s Adapters)",
                              name.get(), unsigned(id), adapter, kind);
        if (id == PROTOCOL_ADAPTER_CAPABILITY)
            for (const EUSB4_Assertions other : kProtocolCapabilityElsewhere)
                Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, other);
    } else if (required) {
        LogRequirementFailure(requirement, "%s%s (%u) was NOT found, adapter %u. (Must be found on %s Adapters)",
                              prefix.Text(), name.get(), unsigned(id), adapter, TypeText(type, false).get());
    } else {
        LogPass("Verified that %s (%u) is NOT present on adapter %u.", name.get(), unsigned(id), adapter);
    }
    FlushOutput(true);
}

// Counts entries instead of asking for presence, because a protocol adapter must have exactly one
// such capability and a duplicate is as wrong as none.
void verifySingleProtocolAdapterCapability(const unmovable_vector<USB4_CAPABILITY>& capabilities,
                                           EUSB4AdapterType type, unsigned adapter)
{
    const auto count = static_cast<unsigned>(
        std::count_if(capabilities.begin(), capabilities.end(), [](const USB4_CAPABILITY& capability) {
            return capability.capabilityId == PROTOCOL_ADAPTER_CAPABILITY;
        }));
    const CSafeString name = CUSB4Texts::CapabilityIDStr(PROTOCOL_ADAPTER_CAPABILITY);
    const CSafeString typeText = TypeText(type, false);
    if (count == 1) {
        LogPass("Verified that only %s %s present on adapter %u (No Invalid %s (%u) Present).", typeText.get(),
                name.get(), adapter, name.get(), 4u);
    } else if (count == 0) {
        // Starts at the DP IN requirement, which stays when none of the branches below applies.
        // The last branch depends on the numeric order of the adapter type enum, so it must stay
        // after the more specific tests.
        EUSB4_Assertions requirement = USB4AssertionOf("8.2.2.13");
        if (IsPcie(type))
            requirement = USB4AssertionOf("8.2.2.11");
        else if (type == ADAPTER_TYPE_DP_OUT)
            requirement = USB4AssertionOf("8.2.2.15");
        else if (type == ADAPTER_TYPE_DP_OUT_AUX)
            requirement = USB4AssertionOf("8.2.2.20");
        else if (IsUsb3GenX(type))
            requirement = USB4AssertionOf("8.2.2.17");
        else if (type > ADAPTER_TYPE_USB3_GEN_X_UP)
            requirement = USB4AssertionOf("8.2.2.22");
        LogRequirementFailure(requirement, "No Protocol Adapter Capabilities (%u) found, expected %s %s.", 4u,
                              typeText.get(), name.get());
    } else {
        ConfigLog().Write(TEST_STATUS_ERROR,
                          "Invalid Protocol Adapter Capabilities (%u) were found, adapter %u (Found %u Adapter "
                          "Capabilities, expected only %s %s).",
                          4u, adapter, count, typeText.get(), name.get());
        for (const ProtocolKind& kind : kProtocolKinds)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, kind.matches(type) ? kind.required : kind.elsewhere);
    }
    FlushOutput(true);
}

// Logs the capabilities in the order they were read, numbered from 1, which is the order
// VerifyCapabilityOrder judges later. An empty list leaves just the heading.
void ListCapabilities(const unmovable_vector<USB4_CAPABILITY>& capabilities, EUSB4AdapterType type)
{
    ConfigLog().Info("");
    ConfigLog().Info("Capability List:");
    unsigned number = 0;
    for (const USB4_CAPABILITY& capability : capabilities) {
        const CSafeString name = capability.capabilityId == PROTOCOL_ADAPTER_CAPABILITY
                                     ? CSafeString(CFormattedString("%s Capability", TypeText(type, false).get()).Text())
                                     : CUSB4Texts::CapabilityIDStr(capability.capabilityId);
        ConfigLog().Info("\t%u. %s (%d)", ++number, name.get(), int(capability.capabilityId));
    }
}

// Step 14.10: false when the type is not tested (the adapter ends there).
bool VerifyCapabilityPresences(const AdapterDefaultsRun& run, const AdapterUnderTest& adapter)
{
    const ConfigurationSpaceAccess& access = adapter.access;
    const EUSB4AdapterType type = adapter.type;
    const unsigned n = adapter.number;
    // Both types share one set of checks: what a lane adapter must have, a host interface adapter
    // must not. A host interface is therefore checked for absence of all four capabilities.
    if (type == ADAPTER_TYPE_LANE || type == ADAPTER_TYPE_HOST_INTERFACE) {
        const bool lane = type == ADAPTER_TYPE_LANE;
        verifyCapabilityPresence(access, TMU_CAPABILITY, type, n, lane, (lane ? USB4AssertionOf("8.2.2.5") : USB4AssertionOf("8.2.2.6")));
        verifyCapabilityPresence(access, LANE_CAPABILITY, type, n, lane, (lane ? USB4AssertionOf("8.2.2.7") : USB4AssertionOf("8.2.2.8")));
        const bool port = lane && adapter.lane0;
        verifyCapabilityPresence(access, USB4_PORT_CAPABILITY, type, n, port,
                                 (port ? USB4AssertionOf("8.2.2.9") : USB4AssertionOf("8.2.2.10")));
        verifyCapabilityPresence(access, PROTOCOL_ADAPTER_CAPABILITY, type, n, false, USB4AssertionOf("8.2.2.12"));
        return true;
    }
    if (!IsProtocolTested(type)) {
        ConfigLog().Info("Notice: Adapter type not tested: %s.", CUSB4Texts::AdapterTypeStr(type).get());
        return false;
    }
    // An adapter type that the router's version does not define is a failure, yet the checks below
    // still run so that its capabilities are reported too.
    if (run.version != USB4_VERSION_2_0 && type == ADAPTER_TYPE_DP_OUT_AUX)
        ConfigLog().Write(TEST_STATUS_FAIL, "DP OUT AUX Adapters are not defined for V1 products.");
    if (run.version != USB4_VERSION_2_0 && IsUsb3GenT(type))
        ConfigLog().Write(TEST_STATUS_FAIL, "USB4 Gen T Adapters are not defined for V1 products.");
    // Replaces the plain presence check for the protocol capability; the three calls after it make
    // sure no lane capability is there.
    verifySingleProtocolAdapterCapability(*adapter.capabilities, type, n);
    verifyCapabilityPresence(access, TMU_CAPABILITY, type, n, false, USB4AssertionOf("8.2.2.6"));
    verifyCapabilityPresence(access, LANE_CAPABILITY, type, n, false, USB4AssertionOf("8.2.2.8"));
    verifyCapabilityPresence(access, USB4_PORT_CAPABILITY, type, n, false, USB4AssertionOf("8.2.2.10"));
    return true;
}

// Vendor specific capabilities have to form the tail of the list. TMU, LANE, vendor, vendor
// passes; TMU, vendor, LANE fails at LANE. An empty list, or one without vendor entries, passes.
void VerifyCapabilityOrder(const AdapterUnderTest& adapter)
{
    ConfigLog().Info("\nVerifying Vendor Specific Capabilities order...");
    bool vendorSeen = false;
    bool ordered = true;
    for (const USB4_CAPABILITY& capability : *adapter.capabilities) {
        if (capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY) {
            vendorSeen = true;
        } else if (vendorSeen) {
            ConfigLog().Write(TEST_STATUS_FAIL, "Vendor Specific Capability found before a required capability, adapter %u.",
                              unsigned(adapter.number));
            ordered = false;
            // Stops at the first misplaced capability, so one adapter gives at most one failure
            // for this rule.
            break;
        }
    }
    if (ordered)
        LogPass("Vendor Specific Capabilities Order Verified.");
    // Checked separately from the loop above, so a failure there does not hide the result for the
    // extended capabilities.
    if (adapter.access.verifyVSECCapabilityOrder())
        LogPass("Vendor Specific Extended Capabilities Order Verified.");
    else
        ConfigLog().Write(TEST_STATUS_FAIL,
                          "Vendor Specific Extended Capability found before a vendor/required capability, adapter %u.",
                          unsigned(adapter.number));
}

// Steps 14.2 and 14.3: the adapter's type, or nothing when the adapter is skipped.
std::optional<EUSB4AdapterType> ReadAdapterType(const AdapterDefaultsRun& run, unsigned char n)
{
    // Three results are possible: a type, nothing for an adapter to skip, or an exception that
    // ends the whole test. The order of the checks matters, since the type bits mean "unsupported"
    // only if the read met no notification.
    ConfigLog().Info("Sending a Read Request to Adapter %u Basic Configuration Registers...", unsigned(n));
    // Preset: a read that meets no notification leaves it at "read response".
    EUSB4EventCode code = kReadResponse;
    // Starts at zero so that the type below is never built from an uninitialised value, even if
    // the read stores nothing.
    unsigned int cs2 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(run.rut.get(), n, "PORT", 2, &cs2, &code, false);
    // Only the low 24 bits hold the type; the top byte of the dword is dropped, so 0xAB123456
    // would give 0x123456.
    const auto type = static_cast<EUSB4AdapterType>(cs2 & kAdapterTypeMask);
    if (code == kReadResponse && type == ADAPTER_TYPE_UNSUPPORTED) {
        ConfigLog().Info("Unsupported adapter found, skipping adapter...");
        return std::nullopt;
    }
    if (code == ERR_ADDR) {
        ConfigLog().Info("UUT returned Notification Packet with Event Code = ERR_ADDR, skipping adapter...");
        return std::nullopt;
    }
    // ERR_CONN is tolerated: the adapter goes on with the type taken from cs2. Any other
    // notification aborts, because the remaining adapters could not be judged reliably.
    if (code != kReadResponse && code != ERR_CONN)
        throw ZelRunTimeException(CFormattedString("HAL Error: Failed to read from: route %s, cs PORT,adapter %u, offset %u.",
                                                   run.rut.get(), unsigned(n), 2u),
                                  TEST_STATUS_ABORT);
    return type;
}

// Runs one adapter through all its checks in a fixed order: type, capability list, presence,
// order, basic registers, capability registers, reserved fields. Later steps use what earlier ones
// stored in AdapterUnderTest. vendorAdapters accumulates over the calls and is compared with the
// VIF at the end, so it must not be reset here.
void VerifyAdapter(AdapterDefaultsRun& run, unsigned char n, unsigned maxAdapter, unsigned& vendorAdapters)
{
    FlushOutput(true);
    ConfigLog().Info("");
    ConfigLog().Info("==============================================");
    ConfigLog().Info("Starting Adapter %u of %u CS verification", unsigned(n), maxAdapter);
    ConfigLog().Info("==============================================");
    ConfigLog().Info("");
    const std::optional<EUSB4AdapterType> type = ReadAdapterType(run, n);
    // A skipped adapter leaves before the vendor count, so it does not affect the comparison with
    // the VIF.
    if (!type)
        return;
    AdapterUnderTest adapter;
    adapter.number = n;
    adapter.type = *type;
    // The short circuit keeps the lane 0 query to lane adapters; every other type gets false.
    adapter.lane0 = adapter.type == ADAPTER_TYPE_LANE &&
                    ConfigurationSpaceAccess::isPrimaryPort(n, run.rut.get(), EXERCISER_NO_DELAY);
    // Being listed in the DROM as unused does not skip the adapter. It sets a flag for the later
    // checks and leaves a note in the log.
    if (std::find(run.dromDisabled.begin(), run.dromDisabled.end(), n) != run.dromDisabled.end()) {
        adapter.dromDisabled = true;
        ConfigLog().Info("Note: Adapter %u reported unsupported in DROM. Configuration Space for this adapter will "
                         "still be verified.",
                         unsigned(n));
    }
    // The protocol byte is bits 23:16 of the type, so 0x00FF0101 counts as vendor specific.
    // Counting has to come before VerifyCapabilityPresences, because a type that is not tested
    // ends the adapter there.
    if (cfgspace::FieldValue(adapter.type, kTypeProtocolMask) == kVendorProtocol)
        ++vendorAdapters;
    ConfigLog().Info("Adapter %u type %s...", unsigned(n), TypeText(adapter.type, true).get());
    // The low byte of adapter dword 1 is the offset of the first capability, where the walk
    // through the list starts; 0x1234563A would start it at 0x3A.
    const std::uint32_t cs1 = linkfields::ReadPort(run.rut.get(), n, 1);
    ConfigLog().Info("Reading all Configuration Capabilties in Adapter Configuration Space...");
    // Only the address of the returned list is kept, not a copy, so the list must stay alive and
    // unchanged while the adapter is being verified.
    adapter.capabilities = &adapter.access.getCapabilities(run.rut.get(), n, "PORT",
                                                           static_cast<unsigned short>(cs1 & kNextCapabilityMask));
    ConfigLog().Info("Verifying capabilities for %s...", TypeText(adapter.type, true).get());
    ListCapabilities(*adapter.capabilities, adapter.type);
    FlushOutput(true);
    ConfigLog().Info("%s Verification.", TypeText(adapter.type, true).get());
    if (!VerifyCapabilityPresences(run, adapter))
        return;
    VerifyCapabilityOrder(adapter);
    FlushOutput(true);
    VerifyBasicRegisters(run, adapter);
    ConfigLog().Info("");
    ConfigLog().Info("Verifying Adapter Capabilities Configuration Space registers...");
    FlushOutput(true);
    // A host interface has no capability registers to compare, but its reserved fields are still
    // checked below.
    if (adapter.type == ADAPTER_TYPE_HOST_INTERFACE) {
        ConfigLog().Info("No other Adapter Capability Configuration Spaces to verify for Host Interface.");
        FlushOutput(true);
    } else {
        VerifyCapabilityRegisters(run, adapter);
    }
    ConfigLog().Info("");
    ConfigLog().Info("Verifying Adapter Configuration Space reserved fields...");
    VerifyReservedFields(run, adapter);
    FlushOutput(true);
}

// Steps 8 and 9: the Current Link Speed and Negotiated Link Width of a partner's lane adapter.
std::pair<unsigned, unsigned> PartnerLink(const char* route, unsigned char adapter)
{
    // Both fields sit in the dword after the capability's first one, hence the offset of 1: a
    // capability at 0x20 is read at 0x21. A value of 0x00240000 there yields speed 4 and width 2.
    // The pair is speed first, width second, and the callers' std::tie relies on that.
    const unsigned char lane = findCapabilityPointer(route, adapter, LANE_CAPABILITY);
    const std::uint32_t cs1 = linkfields::ReadPort(route, adapter, static_cast<unsigned short>(lane + 1));
    return {cfgspace::FieldValue(cs1, kLinkSpeedMask), cfgspace::FieldValue(cs1, kLinkWidthMask)};
}

// Collects the link values on the far side of the router's links. A device under test has the host
// as partner, a host has the compliance device, and a hub has both. Partner fields that do not
// apply to the setup keep their initial values.
void ReadLinkPartners(AdapterDefaultsRun& run, const CSafeString& device, std::uint32_t rutCs1)
{
    const SETUP_TYPE type = run.setupType;
    if (type == AN_HUB_UFP2 || type == AN_DEV_UFP1) {
        // The adapter facing the host is named by the router under test itself, in the dword the
        // caller has already read.
        run.upstreamAdapter = static_cast<std::uint8_t>(cfgspace::FieldValue(rutCs1, kUpstreamAdapterMask));
        if (type == AN_HUB_UFP2) {
            // A hub also needs its downstream port. Without one there is no device link to compare
            // with, so the test aborts instead of reporting failures.
            run.hubDfp = getConnectedRouterPortWithTimer(run.rut.get(), false, int(ConnectionManager::TRANSITION_TO_CL0));
            if (run.hubDfp == kNoPort)
                throw ZelRunTimeException("Unable to find a connected DFP on the Hub UUT", TEST_STATUS_ABORT);
        }
    }
    ConfigLog().Info("Reading Current Link Speed and Negotiated Link Width of Compliance Devices connected to PUT...");
    if (type == AN_HUB_UFP2 || type == AN_DEV_UFP1) {
        // Needs run.hostPort, which the caller must have found and checked before calling this
        // function.
        std::tie(run.hostSpeed, run.hostWidth) = PartnerLink(kHostRoute, run.hostPort);
        ConfigLog().Info("Found Connected Host Link.");
        ConfigLog().Info("Connected Host Current Link Speed = %u.", run.hostSpeed);
        ConfigLog().Info("Connected Host Negotiated Link Width = %u.", run.hostWidth);
    }
    if (type == AN_HOST_DFP1 || type == AN_HUB_UFP2) {
        const std::uint32_t deviceCs1 = linkfields::ReadRouter(device.get(), 1);
        // The device's upstream adapter is its end of the link to the router under test, so its
        // lane capability holds the partner's speed and width.
        const auto upstream = static_cast<unsigned char>(cfgspace::FieldValue(deviceCs1, kUpstreamAdapterMask));
        std::tie(run.deviceSpeed, run.deviceWidth) = PartnerLink(device.get(), upstream);
        ConfigLog().Info("Found Connected Compliance Device Link.");
        ConfigLog().Info("Connected Compliance Device Current Link Speed = %u.", run.deviceSpeed);
        ConfigLog().Info("Connected Compliance Device Negotiated Link Width = %u.", run.deviceWidth);
    }
}

unsigned VifVendorAdapters(const AdapterDefaultsRun& run)
{
    // With no VIF, or with a VIF that lacks the field, the expected count is 0. The final
    // comparison then passes only if the router has no vendor specific adapter.
    if (run.vif == nullptr)
        return 0;
    const std::optional<unsigned long> value =
        run.vif->DoGetNumericValue("vif:USB4_Num_Vendor_Specific_Adapters", run.vif->GetRouter(run.component));
    // Just the low eight bits count, so a value of 0x102 is taken as 2.
    return value ? unsigned(*value & 0xFF) : 0;
}

// Sets up the link, gathers everything the adapter checks compare against, then visits the
// adapters one by one. The sequence matters: enumeration supplies the routes, the routes allow the
// register reads, and those reads fill the run that each VerifyAdapter call receives.
void RunDefaultAdapterConfigurationSpaceTest(AnalyzerFrame& frame, CVendorInfoFile* vif, std::uint8_t component)
{
    testInit(0);
    configspace::StartFrameAnalyzer(frame);
    AdapterDefaultsRun run;
    run.setupType = frame.setupType;
    run.vif = vif;
    run.component = component;
    CSafeString device;
    HALClearAndAckRxRing();
    // The host's ports are left alone when the host is itself the router under test; in the other
    // setups they are reset as well.
    resetRUT(frame.setupType, frame.setupType == AN_HOST_DFP1 ? DONT_RESET_HOST_PORTS : RESET_HOST_PORTS);
    // Fills run.rut and device, both empty until now. Every read below is addressed through these
    // routes or the fixed host route.
    enumerateSetup(frame.setupType, run.rut, device, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, false,
                   USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
    ConfigLog().Info("Reading Max Adapter field...");
    const std::uint32_t rutCs1 = linkfields::ReadRouter(run.rut.get(), 1);
    // For example 0x00034000 gives 13, so adapters 1 to 13 are visited.
    const unsigned maxAdapter = cfgspace::FieldValue(rutCs1, kMaxAdapterMask);
    ConfigLog().Info("Found %d Adapters to test.", int(maxAdapter));
    // Has to precede ReadLinkPartners, which reads the host's end of the link through this port.
    run.hostPort = getConnectedRouterPortWithTimer(kHostRoute, false, int(ConnectionManager::TRANSITION_TO_CL0));
    if (run.hostPort == kNoPort)
        throw ZelRunTimeException("Unable to find a connected port on the host.", TEST_STATUS_ABORT);
    ReadLinkPartners(run, device, rutCs1);
    // The bit has negative sense: set means TBT3 is not supported. A dword of 0x2 reports "is
    // NOT", 0x1 reports "is".
    run.tbt3NotSupported = (linkfields::ReadRouter(run.rut.get(), 6) & kTnsBit) != 0;
    ConfigLog().Info("Router %s TBT3 Compatible.", run.tbt3NotSupported ? "is NOT" : "is");
    run.version = ConnectionManager::getUSB4Version(run.rut);
    ConfigLog().Info("UUT is a %s Router.", CUSB4Texts::USB4VersionStr(run.version).get());
    // Called once, after the link values, the TBT3 flag and the version are in place, since run is
    // its sole input. Keep it after those assignments and before the adapter loop.
    BuildRegisterSets(run);
    run.dromDisabled = DromUnusedAdapters(run.rut.get());

    unsigned vendorAdapters = 0;
    // The upper bound is inclusive because the field holds the highest adapter number, and
    // numbering starts at 1 since adapter 0 is not part of this test. If the field is 0 the loop
    // does not run and the vendor count stays 0.
    for (unsigned n = 1; n <= maxAdapter; ++n)
        VerifyAdapter(run, static_cast<unsigned char>(n), maxAdapter, vendorAdapters);

    ConfigLog().Info("");
    ConfigLog().Info("Verifying that the number of Vendor Specific Adapters found match the VIF...");
    FlushOutput(true);
    const unsigned vifCount = VifVendorAdapters(run);
    // Compared after the loop, when the count covers all adapters. A mismatch in either direction
    // fails.
    if (vifCount == vendorAdapters)
        LogPass("Verified that the number of Vendor Specific Adapters in the VIF matches the number found on the UUT (%u "
                "Vendor Specific Adapters Found)",
                vendorAdapters);
    else
        ConfigLog().Write(TEST_STATUS_FAIL,
                          "Found %u Vendor Specific Adapters on the UUT, while VIF reports %u Vendor Specific Adapters.",
                          vendorAdapters, vifCount);
    if (frame.usage == ANALYZER_BETWEEN_UNITS)
        frame.stopAnalyzer();
}

} // namespace td8_002

// Entry point with C linkage, so its exported name is not mangled. It narrows the component index
// first, then passes the test body to RunAnalyzerTest as a callback that receives the analyzer
// frame; the return value is whatever RunAnalyzerTest reports.
extern "C" bool TD_8_2_DefaultAdapterConfigurationSpaceTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                            std::uint64_t vifComponentIndex, std::uint64_t analyzerUsage)
{
    const std::uint8_t component = ComponentArgument(vifComponentIndex);
    return RunAnalyzerTest({"TD 8.002 Default Adapter Configuration Space Test", "TD 8.002"}, setupType, analyzerUsage,
                           [vif, component](AnalyzerFrame& frame) {
                               td8_002::RunDefaultAdapterConfigurationSpaceTest(frame, vif, component);
                           });
}

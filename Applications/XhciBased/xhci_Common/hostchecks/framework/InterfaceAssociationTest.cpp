// Checks every Interface Association descriptor of one configuration, and
// that the configuration's interfaces are numbered contiguously from 0 in the
// order of its USB Functions.
#include "hostchecks/framework/DeviceFrameworkTests.h"

#include "buskit/UsbDescriptors.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/checks/StringDescriptorTest.h"
#include "hostchecks/common/DebugModeValues.h"
#include "hostchecks/descriptors/ConfigDescriptor.h"
#include "internal/DeviceDescriptorRead.h"

#include <vector>

namespace {

constexpr std::uint8_t kAssociationLength = 8;
constexpr int kAddressWidth = 16;

// Byte offsets of the Interface Association descriptor and the interface descriptor.
enum : std::size_t {
    IadLength = 0, IadType = 1, IadFirstInterface = 2, IadInterfaceCount = 3, IadClass = 4, IadSubClass = 5,
    IadProtocol = 6, IadFunction = 7,
};
constexpr std::size_t kInterfaceNumber = 2;

enum : unsigned { InterfaceAssociationTestReqConfigValue = 0, ReqDeviceState = 1 };
enum : unsigned { InterfaceAssociationTestReqGetConfiguration = 69, ReqIadInterfaceCount = 263, ReqIadClass = 264, ReqIadLength = 266 };

const char* Plural(unsigned count) { return count == 1 ? "" : "s"; }

// A byte of the descriptor at the range's start; 0 past the range.
std::uint8_t Field(const CDescriptorRange& range, std::size_t offset)
{
    return offset < range.Length() ? range.Bytes()[offset] : 0;
}

class AssociationWalk {
public:
    AssociationWalk(CXhciHelper& helper, ZelLogger& log) : m_Helper(helper), m_Log(log) {}

    void Function(const CDescriptorRange& function, unsigned number)
    {
        FlushOutput(false);
        if (Field(function, IadType) == usb_desc_type::InterfaceAssociation)
            Association(function);
        else if (Field(function, IadType) == usb_desc_type::Interface) {
            m_Log.Write(TEST_STATUS_PASS, "Function #%u does not have an Interface Association Descriptor.", number);
            ++m_Expected;
        }
    }

    unsigned Associations() const { return m_Associations; }
    unsigned AssociatedInterfaces() const { return m_AssociatedInterfaces; }

private:
    void Association(const CDescriptorRange& iad)
    {
        const std::uint8_t first = Field(iad, IadFirstInterface);
        const std::uint8_t declared = Field(iad, IadInterfaceCount);
        if (first != m_Expected) {
            m_Log.Write(TEST_STATUS_ERROR,
                        "Unexpected Interface Association First Interface :  expected value: %u, actual value: %u",
                        m_Expected, first);
            Usb3(ReqIadInterfaceCount);
        }
        m_Log.Write(TEST_STATUS_PASS, "\nInterface Association Descriptor :\n");
        m_Log.Write(TEST_STATUS_PASS, "  bLength = 0x%02x\n", Field(iad, IadLength));
        if (Field(iad, IadLength) != kAssociationLength) {
            m_Log.Write(TEST_STATUS_ERROR, "Interface Association Descriptor has wrong bLength : 0x%02x",
                        Field(iad, IadLength));
            Usb3(ReqIadLength);
        }
        m_Log.Write(TEST_STATUS_PASS, "  bDescriptorType = 0x%02x\n", Field(iad, IadType));
        m_Log.Write(TEST_STATUS_PASS, "  bFirstInterface = %d\n", first);
        m_Log.Write(TEST_STATUS_PASS, "  bInterfaceCount = %d\n", declared);
        m_Log.Write(TEST_STATUS_PASS, "  bFunctionClass = 0x%02x\n", Field(iad, IadClass));
        if (Field(iad, IadClass) == 0)
            Usb3(ReqIadClass);
        m_Log.Write(TEST_STATUS_PASS, "  bFunctionSubClass = 0x%02x\n", Field(iad, IadSubClass));
        m_Log.Write(TEST_STATUS_PASS, "  bFunctionProtocol = 0x%02x\n", Field(iad, IadProtocol));
        const std::uint8_t iFunction = Field(iad, IadFunction);
        m_Log.Write(TEST_STATUS_PASS, "  iFunction = 0x%02x\n", iFunction);
        m_Log.Write(TEST_STATUS_PASS, "  Running TD 9.8 : String Descriptor Test for iFunction : 0x%02x.", iFunction);
        if (ReturnCodeFailed(ZelDevice_TestStringDescriptor(iFunction, "iFunction", false)))
            m_Log.Write(TEST_STATUS_ERROR, "  TD 9.8 : String Descriptor Test failed for iFunction : 0x%02x.",
                        iFunction);

        unsigned found = 0;
        const auto last = iad.end();
        for (auto interface = CConfigDescriptor::FindFirstInterface(iad.begin(), last);
             interface.first && interface.second != last;
             interface = CConfigDescriptor::FindNextInterface(interface.second, last), ++found) {
            const CDescriptorRangeIterator& it = interface.second;
            const std::uint8_t number =
                it.HasField(kInterfaceNumber) ? reinterpret_cast<const std::uint8_t*>(it.Position())[kInterfaceNumber] : 0;
            m_Log.Write(TEST_STATUS_PASS, " Found Interface Descriptor with number : %d", number);
            if (number != m_Expected + found) {
                m_Log.Write(TEST_STATUS_ERROR, "Expected Interface Number : %d", m_Expected + found);
                Usb3(ReqIadInterfaceCount);
            }
        }
        unsigned counted = found;
        if (found != declared) {
            m_Log.Write(TEST_STATUS_ERROR, "Found %d interface%s;  Expected %d from Interface Association Descriptor.",
                        found, Plural(found), declared);
            Usb3(ReqIadInterfaceCount);
            counted = declared;
        }
        ++m_Associations;
        m_AssociatedInterfaces += counted;
        m_Expected += found;
    }

    void Usb3(unsigned index) const { m_Helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(index)); }

    CXhciHelper& m_Helper;
    ZelLogger& m_Log;
    unsigned m_Expected = 0;
    unsigned m_Associations = 0;
    unsigned m_AssociatedInterfaces = 0;
};

// The checks of the running test; a return ends it.
void CheckAssociations(CXhciHelper& helper, ZelLogger& log, EDeviceState state, unsigned char configIndex)
{
    unsigned char configValue = 0;
    if (framework::Failed(helper.GetConfigValueForConfigIndex(configIndex, &configValue))) {
        log.Write(TEST_STATUS_ERROR, "Could not get configuration value for configuration index %x.", configIndex);
        helper.LogAssertUsb2Ch9(static_cast<EUsb2_Chapter9_Assertions>(InterfaceAssociationTestReqConfigValue));
        return;
    }
    if (framework::Failed(ZelDevice_InitializeDeviceState(state, configValue))) {
        helper.LogAssertUsb2Ch9(static_cast<EUsb2_Chapter9_Assertions>(ReqDeviceState));
        return;
    }
    CConfigDescriptor reader(configIndex, false);
    reader.SetDevice(helper.GetDevice());
    reader.ConfigIndex(configIndex);
    if (ReturnCodeFailed(reader.ReadDescriptors(0))) {
        helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(InterfaceAssociationTestReqGetConfiguration));
        return;
    }
    const CDescriptorRange& read = reader.GetRange();
    log.Write(TEST_STATUS_PASS, Verbose, "Full configuration descriptor retrieved: address=0x%0*llX length=%u.",
              kAddressWidth, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(read.Bytes())),
              static_cast<unsigned>(read.Length()));

    CDescriptorRange working = read;
    if (working.Valid()) {
        log.Write(TEST_STATUS_PASS, Verbose, "Config Descriptor range is valid: length=%u byte%s.",
                  static_cast<unsigned>(working.Length()), Plural(working.Length()));
    } else {
        working = CDescriptorRange::SubRange(read.begin(), read.ValidUntil());
        log.Write(TEST_STATUS_ABORT,
                  "The configuration descriptor is invalid: Restricting validation to the first %u byte%s",
                  static_cast<unsigned>(working.Length()), Plural(working.Length()));
        if (working.Length() == 0) {
            log.Write(TEST_STATUS_ABORT, "Zero length descriptor: cannot continue.");
            return;
        }
    }

    std::vector<CDescriptorRange> functions;
    const CDescriptorRange::RangeVectPtr list = reader.GetFunctionList();
    for (const CDescriptorRange& function : *list) {
        functions.push_back(function);
        log.Write(TEST_STATUS_PASS, Verbose, "USB Function found: address=0x%0*llX length=%u.", kAddressWidth,
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(function.Bytes())),
                  static_cast<unsigned>(function.Length()));
    }
    const unsigned functionCount = static_cast<unsigned>(functions.size());
    const unsigned iads = working.Count(usb_desc_type::InterfaceAssociation);
    log.Write(TEST_STATUS_PASS, "\nDevice has %u function%s, of which %u %s an Interface Association descriptor.",
              functionCount, Plural(functionCount), iads, iads == 1 ? "has" : "have");

    AssociationWalk walk(helper, log);
    unsigned number = 1;
    for (const CDescriptorRange& function : functions)
        walk.Function(function, number++);

    log.Write(TEST_STATUS_PASS, "");
    if (walk.Associations() == 0) {
        log.Write(TEST_STATUS_PASS, "This device does not contain an Interface Association Descriptor.");
        return;
    }
    const unsigned interfaces = CConfigDescriptor::InterfaceCount(working.begin(), working.end());
    log.Write(TEST_STATUS_PASS, Verbose,
              "Configuration contains %u function%s, with %u Interface Association descriptor%s and %u interface%s.",
              functionCount, Plural(functionCount), walk.Associations(), Plural(walk.Associations()), interfaces,
              Plural(interfaces));
    // More associated interfaces than the configuration holds is already a
    // requirement failure of the walk: nothing more to say then.
    if (interfaces > walk.AssociatedInterfaces()) {
        const unsigned outside = interfaces - walk.AssociatedInterfaces();
        log.Write(TEST_STATUS_PASS, Verbose, "  %u interface%s not contained in an Interface Association Descriptor.",
                  outside, outside == 1 ? " is" : "s are");
    }
}

} // namespace

bool Run_9_03_InterfaceAssociationDescriptorTest(EDeviceState state, unsigned char configIndex)
{
    ZelLogger& log = *CAppState::Log();
    CXhciHelper& helper = *XhciHelper();
    if (!helper.ValidatePointers(true, TEST_STATUS_ABORT))
        return false;
    ZelDevice_DebugModeGetValueBYTE(&configIndex, "Configuration Index", true);
    log.StartTest(CFormattedString("TD 9.3 Interface Association Descriptor Test (Config %u)", configIndex));
    CheckAssociations(helper, log, state, configIndex);
    return log.StopTest(log.TestStatus());
}

// Checks every Configuration Summary descriptor of the BOS against the USB
// Functions of the device's configurations.
#include "hostchecks/framework/DeviceFrameworkTests.h"

#include "buskit/UsbDescriptors.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "internal/DeviceDescriptorRead.h"
#include "hostchecks/descriptors/BOSDescriptor.h"
#include "hostchecks/descriptors/ConfigDescriptor.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

constexpr std::uint8_t kConfigurationSummary = 0x10;
constexpr std::uint16_t kSummaryVersion = 0x0100;
constexpr TS_DEVICE_TYPE kAnyDevice = static_cast<TS_DEVICE_TYPE>(7);

// Byte offsets of the Configuration Summary descriptor.
enum : std::size_t {
    SumLength = 0, SumType = 1, SumCapability = 2, SumVersion = 3, SumClass = 5, SumCount = 8, SumIndexes = 9,
};

enum : unsigned {
    ReqSingleConfiguration = 223, ReqFunctionSummary = 224, ReqSummaryType = 227, ReqSummaryCapability = 228,
    ReqSummaryVersion = 229, ReqRefersToFunction = 230, ReqIndexValid = 232,
};

bool Contains(const std::vector<SSignature>& list, const SSignature& signature)
{
    return std::find(list.begin(), list.end(), signature) != list.end();
}

const char* ConfigurationSummaryTestPlural(unsigned count) { return count == 1 ? "" : "s"; }

void Requirement(CXhciHelper& helper, unsigned index)
{
    helper.LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(index));
}

void RunSummaryChecks(CXhciHelper& helper, ZelLogger& log, EDeviceState state, unsigned char configIndex)
{
    unsigned char configValue = 0;
    const RETURN_CODE init = helper.InitializeChapter9Tests(&configIndex, &configValue, state,
                                                            "TD 9.30 Configuration Summary Descriptor Test", kAnyDevice);
    if (ReturnCodeFailed(init))
        throw ZelRunTimeException(
            CFormattedString("Test suite initialization failed. (Status = 0x%08X (%s))\nAborting test.", init,
                             GetStatusDetail(init, "<unknown status>")),
            TEST_STATUS_ABORT);

    ZEL_USB_DEVICE_DESCRIPTOR device{};
    const RETURN_CODE read = framework::ReadDeviceDescriptor(device, helper.GetDevice());
    if (ReturnCodeFailed(read)) {
        log.Write(TEST_STATUS_ABORT, "Unable to get Device Descriptor.  (status = 0x%08X)", read);
        return;
    }
    log.Write(TEST_STATUS_PASS, "Retrieved Device Descriptor.");
    FlushOutput(true);
    log.Write(TEST_STATUS_PASS, "Device Under Test supports USB Version 0x%X.0x%02X.", device.bcdUSB >> 8,
              device.bcdUSB & 0xFF);
    if (device.bcdUSB <= 0x0200) {
        log.Write(TEST_STATUS_PASS,
                  "Configuration Summary Descriptors are not supported in this version.  (Requires BOS descriptor)");
        return;
    }

    CBOSDescriptor bos;
    bos.SetDevice(helper.GetDevice());
    const RETURN_CODE bosRead = bos.ReadDescriptors();
    if (ReturnCodeFailed(bosRead)) {
        log.Write(TEST_STATUS_ABORT, "Unable to get BOS Descriptors.  (status = 0x%08X)", bosRead);
        return;
    }
    log.Write(TEST_STATUS_PASS, "Retrieved BOS Descriptors.");
    FlushOutput(true);

    const unsigned summaries = bos.Count(kConfigurationSummary);
    if (summaries == 0) {
        log.Write(TEST_STATUS_PASS, "No Configuration Summary Descriptors found.");
        return;
    }
    const unsigned configurations = device.bNumConfigurations;
    log.Write(TEST_STATUS_PASS, "Device has %u Configuration%s.", configurations, ConfigurationSummaryTestPlural(configurations));
    log.Write(TEST_STATUS_PASS, "Device has %u Configuration Summary Descriptor%s.", summaries, ConfigurationSummaryTestPlural(summaries));
    if (configurations == 1) {
        log.Write(TEST_STATUS_ABORT, "Found %u Configuration Summary Descriptor%s, ", summaries, ConfigurationSummaryTestPlural(summaries));
        Requirement(helper, ReqSingleConfiguration);
        return;
    }

    std::vector<SSignature> summarySignatures;
    const CDescriptorRange::RangeVectPtr ranges = bos.GetDescriptorsOfType(kConfigurationSummary);
    for (const CDescriptorRange& range : ranges ? *ranges : CDescriptorRange::RangeVect{}) {
        const std::uint8_t* d = range.Bytes();
        if (d == nullptr || range.Length() < SumIndexes)
            throw ZelRunTimeException("Internal Error: NULL Configuration Summary Descriptor.", TEST_STATUS_ABORT);
        const SSignature signature{d[SumClass], d[SumClass + 1], d[SumClass + 2]};
        summarySignatures.push_back(signature);
        // The entries are bounded by the descriptor's own bytes.
        const unsigned count = std::min<unsigned>(d[SumCount], std::min<unsigned>(d[SumLength], range.Length()) -
                                                                   std::min<unsigned>(d[SumLength], SumIndexes));
        log.Write(TEST_STATUS_PASS, "bLength = %u (bConfigurationCount = %u).", d[SumLength], d[SumCount]);
        log.Write(d[SumType] == usb_desc_type::DeviceCapability ? TEST_STATUS_PASS : TEST_STATUS_ERROR, "bDescriptorType = %u.",
                  d[SumType]);
        if (d[SumType] != usb_desc_type::DeviceCapability)
            Requirement(helper, ReqSummaryType);
        log.Write(d[SumCapability] == kConfigurationSummary ? TEST_STATUS_PASS : TEST_STATUS_ERROR,
                  "bDevCapabilityType = %u.", d[SumCapability]);
        if (d[SumCapability] != kConfigurationSummary)
            Requirement(helper, ReqSummaryCapability);
        const std::uint16_t version = static_cast<std::uint16_t>(d[SumVersion] | d[SumVersion + 1] << 8);
        log.Write(version == kSummaryVersion ? TEST_STATUS_PASS : TEST_STATUS_ERROR, "bcdVersion = 0x%04X.", version);
        if (version != kSummaryVersion)
            Requirement(helper, ReqSummaryVersion);
        std::string indexes;
        ZelHelper::BytesToString(indexes, d + SumIndexes, count, false);
        log.Write(TEST_STATUS_PASS, "Configurations: %s.", indexes.c_str());
        for (unsigned i = 0; i < count; ++i) {
            const std::uint8_t entry = d[SumIndexes + i];
            if (entry >= configurations) {
                log.Write(TEST_STATUS_ERROR, "bConfigurationIndex[%u] is not the index to a valid Configuration.", i);
                Requirement(helper, ReqIndexValid);
            } else if (!Contains(GetFunctionSignatures(helper, entry), signature)) {
                log.Write(TEST_STATUS_ERROR, "bConfigurationIndex[%u] does not have a USB Function with signature %s.",
                          i, signature.OutputString().c_str());
            }
        }
    }

    std::vector<std::vector<SSignature>> perConfiguration;
    std::vector<SSignature> distinct;
    for (unsigned index = 0; index < configurations; ++index) {
        perConfiguration.push_back(GetFunctionSignatures(helper, static_cast<std::uint8_t>(index)));
        for (const SSignature& signature : perConfiguration.back())
            if (!Contains(distinct, signature))
                distinct.push_back(signature);
    }
    log.Write(TEST_STATUS_PASS, "Checking all USB Functions that are required to have a Configuration Summary Descriptor.");
    for (const SSignature& signature : distinct) {
        const bool inAll = std::all_of(perConfiguration.begin(), perConfiguration.end(),
                                       [&](const auto& list) { return Contains(list, signature); });
        if (inAll)
            continue;
        if (Contains(summarySignatures, signature)) {
            log.Write(TEST_STATUS_PASS, "Found Configuration Summary Descriptor for Function %s.",
                      signature.OutputString().c_str());
        } else {
            log.Write(TEST_STATUS_ERROR, "Function signature %s does not belong to any Configuration Summary Descriptor.",
                      signature.OutputString().c_str());
            Requirement(helper, ReqFunctionSummary);
        }
    }
    log.Write(TEST_STATUS_PASS, "Checking that all Configuration Summary Descriptors refer to a USB Function.");
    for (const SSignature& signature : summarySignatures) {
        if (Contains(distinct, signature)) {
            log.Write(TEST_STATUS_PASS, "Configuration Summary %s refers to a USB Function in the Device.",
                      signature.OutputString().c_str());
        } else {
            log.Write(TEST_STATUS_ERROR, "Configuration Summary %s does not refer to a USB Function in the Device.",
                      signature.OutputString().c_str());
            Requirement(helper, ReqRefersToFunction);
        }
    }
}

} // namespace

std::string SSignature::OutputString() const
{
    return CFormattedString("[Class: %u, SubClass: %u, Protocol: %u]", bClass, bSubClass, bProtocol).Text();
}

std::vector<SSignature> GetFunctionSignatures(CXhciHelper& helper, std::uint8_t configIndex)
{
    std::vector<SSignature> signatures;
    CConfigDescriptor configuration(configIndex, false);
    configuration.SetDevice(helper.GetDevice());
    if (ReturnCodeFailed(configuration.ReadDescriptors(0)))
        return signatures;
    const CDescriptorRange::RangeVectPtr functions = configuration.GetFunctionList();
    if (!functions)
        return signatures;
    for (const CDescriptorRange& function : *functions) {
        const std::uint8_t* head = function.Bytes();
        if (head == nullptr || function.Length() < 2)
            continue;
        if (head[1] == usb_desc_type::InterfaceAssociation && function.Length() >= 7)
            signatures.push_back({head[4], head[5], head[6]});
        else if (head[1] == usb_desc_type::Interface && function.Length() >= 8)
            signatures.push_back({head[5], head[6], head[7]});
    }
    return signatures;
}

bool Run_9_30_ConfigurationSummaryDescriptorTest(EDeviceState state, unsigned char configIndex)
{
    ZelLogger& log = *CAppState::Log();
    CXhciHelper& helper = *XhciHelper();
    try {
        RunSummaryChecks(helper, log, state, configIndex);
    } catch (const std::exception& error) {
        helper.PrintStdExceptionMessage(error, true);
    }
    return log.StopTest(log.TestStatus());
}

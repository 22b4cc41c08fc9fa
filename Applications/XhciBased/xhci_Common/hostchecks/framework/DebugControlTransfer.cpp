// An interactive diagnostic: the operator builds one control request field by
// field and it is sent to the device under test's default control pipe.
#include "hostchecks/framework/DeviceFrameworkTests.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DeviceNames.h"
#include "internal/DeviceDescriptorRead.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kDebugControlTransferTransferTimeoutMs = 5000;
constexpr unsigned kRequestTypeShift = 5;
constexpr std::uint8_t kDataFill = 0xFF;

// One prompt of the request builder.
struct FieldPrompt {
    const char* text;
    const char* detail;
    std::uintptr_t max;
    ENumericBase base;
};

enum Field : std::size_t { Recipient, RequestType, BRequest, Direction, DataSize, SetupSize, WIndex, WValue, FieldCount };

constexpr FieldPrompt kPrompts[FieldCount] = {
    {"Enter Control Recipient", "0=Device  1=Interface  2=Endpoint  3=Other", 3, ENumericBase::Decimal},
    {"Enter Control Request", "0=Standard  1=Class  2=Vendor", 2, ENumericBase::Decimal},
    {"Enter bRequest Type in hex", "0=GET_STATUS  1=CLEAR_FEATURE  2=SET_FEATURE ...0x0C=SYNC_FRAME", 0xFF,
     ENumericBase::Hexadecimal},
    {"Enter Direction", "0=Out  1=In", 1, ENumericBase::Decimal},
    {"Enter Data transfer size in decimal", "", 0xFFFF, ENumericBase::Decimal},
    {"Enter Data transfer size in the SETUP packet in decimal.  \nUsually this is the same as the data size.", "",
     0xFFFF, ENumericBase::Decimal},
    {"Enter wIndex", "", 0xFFFF, ENumericBase::Decimal},
    {"Enter wValue", "", 0xFFFF, ENumericBase::Decimal},
};

} // namespace

void DoDebugControlTransfer(CXhciHelper& helper)
{
    ZelLogger& log = *CAppState::Log();
    CUserInput& input = *CAppState::UserInput();
    helper.ValidatePointers(true, TEST_STATUS_ABORT);
    CXhciDevice* device = helper.GetDevice();
    if (device == nullptr)
        return;

    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    if (ReturnCodeFailed(framework::ReadDeviceDescriptor(descriptor, device))) {
        log.Write(TEST_STATUS_ERROR, "GetDescriptor failed\n");
        return;
    }
    log.Write(TEST_STATUS_PASS, "  USB Version: %x.%02x", descriptor.bcdUSB >> 8, descriptor.bcdUSB & 0xFF);
    log.Write(TEST_STATUS_PASS, "  VID=0x%x  PID=-x%x\n", descriptor.idVendor, descriptor.idProduct);
    const char* kind = GetDeviceClassString(device);
    log.Write(TEST_STATUS_PASS, "  Device Type : %s\n", kind != nullptr && *kind != '\0' ? kind : "unknown");
    auto speed = static_cast<ZELE_USB_DEVICE_SPEED>(0xFF);
    const RETURN_CODE speedRead = device->GetDeviceSpeed(&speed);
    if (framework::Failed(speedRead))
        log.Write(TEST_STATUS_WARNING, "Couldn't get device speed.");
    else
        log.Write(TEST_STATUS_PASS, "  Device Speed : %s\n", DeviceSpeedName(speed));

    std::uintptr_t answers[FieldCount] = {3, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t field = 0; field < FieldCount; ++field) {
        if (field == SetupSize)
            answers[SetupSize] = answers[DataSize];
        const FieldPrompt& prompt = kPrompts[field];
        input.GetInteger(EUIMode::Modal, kPromptNoTimeout, prompt.text, prompt.detail, &answers[field], prompt.base, false,
                         prompt.max, 0, "", "", gui::EAbortPromptState::ShowIfModalAndExecuting, "");
        if (!input.ReturnedResult()) {
            log.Error(field == 0 ? "User aborted test." : "User aborted test\n");
            return;
        }
    }
    log.Write(TEST_STATUS_PASS,
              "\nSending control transfer with these parameters:\nRecipient:  %d \nRequest type:  %d\nBRequest = "
              "%d\nDirection:  %d  %sWIndex:  0x%x  wValue:  0x%x\nData Length %dd  Data Length in setup packet %dd\n",
              static_cast<int>(answers[Recipient]), static_cast<int>(answers[RequestType]),
              static_cast<int>(answers[BRequest]), static_cast<int>(answers[Direction]),
              answers[Direction] != 0 ? "In" : "Out", static_cast<unsigned>(answers[WIndex]),
              static_cast<unsigned>(answers[WValue]), static_cast<int>(answers[DataSize]),
              static_cast<int>(answers[SetupSize]));

    TS_CONTROL_REQUEST request{};
    request.recipient = static_cast<std::uint8_t>(answers[Recipient]);
    request.requestType = static_cast<std::uint8_t>(answers[RequestType] << kRequestTypeShift);
    request.direction = static_cast<std::uint8_t>(answers[Direction] != 0 ? 1 : 0);
    request.request = static_cast<std::uint8_t>(answers[BRequest]);
    request.wValue = static_cast<std::uint16_t>(answers[WValue]);
    request.wIndex = static_cast<std::uint16_t>(answers[WIndex]);
    std::vector<std::uint8_t> data(answers[DataSize], kDataFill);
    void* buffer = data.empty() ? nullptr : data.data();
    const auto length = static_cast<std::uint16_t>(data.size());
    if (request.direction != 0) {
        request.inBuffer = buffer;
        request.inLength = length;
    } else {
        request.outBuffer = buffer;
        request.outLength = length;
    }
    const RETURN_CODE sent = device->DoDeviceRequestDebug(request, nullptr, nullptr, kDebugControlTransferTransferTimeoutMs,
                                                          static_cast<std::uint32_t>(answers[SetupSize]));
    if (ReturnCodeFailed(sent))
        log.Write(TEST_STATUS_ERROR, "Control transfer failed\n");
    else
        log.Write(TEST_STATUS_PASS, "Control transfer succeeded\n");
}

bool DFW_DebugControlTransfer()
{
    ZelLogger& log = *CAppState::Log();
    CXhciHelper& helper = *XhciHelper();
    helper.ValidatePointers(true, TEST_STATUS_ABORT);
    log.StartTest("Debug Control Transfer Test");
    DoDebugControlTransfer(helper);
    return log.StopTest(log.TestStatus());
}

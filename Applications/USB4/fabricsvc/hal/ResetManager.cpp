#include "fabricsvc/hal/ResetManager.h"

#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hostif/USB4Device.h"
#include "groundwork/DoThrow.h"

namespace {

// General-purpose commands of the register record.
constexpr std::uint32_t kPortCount = 13;
constexpr std::uint32_t kFirstSetBits = 14;
constexpr std::uint32_t kClearMask = 15;
constexpr std::uint32_t kPortSetBits = 16;
constexpr std::uint32_t kPortFinalMask = 17;
constexpr std::uint32_t kPortFinalValue = 18;
constexpr std::uint32_t kResetBit = 19;
// Each port's register lies this many dwords after the one before.
constexpr unsigned int kPortStride = 0x100;

void CheckRead(EUSB4EventCode result)
{
    if (result != NO_ERROR)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Error packet received in response to read request. Error code %u",
                                     unsigned(result));
}

void CheckWrite(EUSB4EventCode result)
{
    if (result != NO_ERROR)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Error packet received in response to write request. Error code %u",
                                     unsigned(result));
}

unsigned short Address(std::uint32_t offset) { return static_cast<unsigned short>(offset); }

} // namespace

void ResetManager::TRPOCReset(USB4ControlPortAccess& port, const char* routeText)
{
    TRPOCReset(port, routeText, USB4Device());
}

void ResetManager::TRPOCReset(USB4ControlPortAccess& port, const char* routeText, USB4Device const& record)
{
    const RouteString route(routeText);
    constexpr EUSB4ConfigurationSpace kSpace = USB4_ROUTER_CONFIGURATION_SPACE;
    const auto maskedWrite = [&](std::uint32_t offset, unsigned int value, unsigned int mask) {
        CheckWrite(port.WriteDwordWithMaskToUSB4ConfigSpace(route, 0, kSpace, Address(offset), value, mask));
    };

    unsigned int value = 0;
    CheckRead(port.ReadDwordFromUSB4ConfigSpace(route, 0, kSpace, 0, value, nullptr, false));
    const std::uint32_t ports = record.GetGeneralPurposeData(kPortCount);

    std::uint32_t entry52 = record.GetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_52);
    const std::uint32_t firstSet = record.GetGeneralPurposeData(kFirstSetBits);
    maskedWrite(entry52, firstSet, firstSet);
    for (std::uint32_t p = 0; p < ports; ++p) {
        const std::uint32_t entry53 = record.GetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_53) + kPortStride * p;
        const std::uint32_t portSet = record.GetGeneralPurposeData(kPortSetBits);
        maskedWrite(entry53, portSet, portSet);
    }
    entry52 = record.GetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_52);
    maskedWrite(entry52, 0, record.GetGeneralPurposeData(kClearMask));
    for (std::uint32_t p = 0; p < ports; ++p) {
        const std::uint32_t entry53 = record.GetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_53) + kPortStride * p;
        const std::uint32_t portValue = record.GetGeneralPurposeData(kPortFinalValue);
        maskedWrite(entry53, portValue, record.GetGeneralPurposeData(kPortFinalMask));
    }

    const std::uint32_t entry50 = record.GetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_50);
    CheckRead(port.ReadDwordFromUSB4ConfigSpace(route, 0, kSpace, Address(entry50), value, nullptr, false));
    value |= record.GetGeneralPurposeData(kResetBit);
    port.SendWriteRequestPacket(route, 0, kSpace, Address(entry50), value, false, PDF_WRITE);
}

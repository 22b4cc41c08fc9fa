#include "fabrictests/procedures/DescriptorLogging.h"

#include "buskit/DescriptorRange.h"
#include "buskit/UsbDescriptors.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "hostchecks/descriptors/BOSDescriptor.h"
#include "hostchecks/descriptors/ConfigDescriptor.h"

#include <cstdint>

namespace {

constexpr std::uint16_t kUsb20 = 0x0200;

// Status words of the descriptor readers: negative when the read failed.
bool Failed(RETURN_CODE result) { return static_cast<std::int32_t>(result) < 0; }

} // namespace

void LogFullDescriptors(ELogLevel level)
{
    if (!CAppState::IsLogVerbosityLevel(level))
        return;
    ZelLogger& log = *CAppState::Log();
    CUSB4Helper* helper = Usb4Helper();

    CBOSDescriptor bos;
    bos.SetDevice(helper->GetDevice());
    if (Failed(bos.ReadDescriptors())) {
        const unsigned int bcdUsb = bos.BcdUsb().value_or(0);
        log.Write(bcdUsb <= kUsb20 ? TEST_STATUS_PASS : TEST_STATUS_ERROR, level,
                  "Couldn't retrieve BOS Descriptor: bcdUSB=0x%04X.", bcdUsb);
    } else {
        log.Write(TEST_STATUS_PASS, level, "\nFull BOS Descriptor:\n%s", *bos.GetRange().OutputString(false));
    }

    ZEL_USB_DEVICE_DESCRIPTOR device{};
    if (const RETURN_CODE result = helper->GetDeviceDescriptor(device); Failed(result)) {
        log.Write(TEST_STATUS_ERROR, level, "Couldn't get Device Descriptor. (status=0x%08X)", result);
        return;
    }
    for (std::uint8_t index = 0; index < device.bNumConfigurations; ++index) {
        CConfigDescriptor configuration(index, false);
        configuration.SetDevice(helper->GetDevice());
        if (const RETURN_CODE result = configuration.ReadDescriptors(0); Failed(result))
            log.Write(TEST_STATUS_ERROR, level, "Couldn't get Configuration Descriptor for Index %d. (status=0x%08X)",
                      static_cast<int>(index), result);
        else
            log.Write(TEST_STATUS_PASS, level, "\nFull Configuration Descriptor (index %d):\n%s",
                      static_cast<int>(index), *configuration.GetRange().OutputString(false));
    }
}

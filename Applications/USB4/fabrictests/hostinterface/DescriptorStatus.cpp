#include "fabrictests/hostinterface/DescriptorStatus.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/ByteOrder.h"

#include <array>

namespace hostinterface {

namespace {

constexpr std::size_t kDescriptorBytes = 16;
constexpr std::size_t kStatusWordOffset = 8;

using DescriptorBytes = std::array<std::uint8_t, kDescriptorBytes>;

template <typename Read>
std::vector<std::uint32_t> StatusWordsOf(std::uint16_t count, Read read)
{
    std::vector<DescriptorBytes> descriptors(count);
    std::vector<void*> buffers;
    for (DescriptorBytes& descriptor : descriptors)
        buffers.push_back(descriptor.data());
    read(buffers);
    std::vector<std::uint32_t> words;
    for (const DescriptorBytes& descriptor : descriptors)
        words.push_back(byteorder::GetLe<std::uint32_t>(descriptor.data() + kStatusWordOffset));
    return words;
}

} // namespace

bool CheckStatusField(std::uint32_t status, const StatusField& field, std::uint32_t expected, Mismatch wording,
                      const std::vector<EUSB4_Assertions>& requirements)
{
    ZelLogger& log = *CAppState::Log();
    const std::uint32_t value = field.of(status);
    const bool good = value == expected;
    if (good && field.bit)
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified %s (%ub).", field.name, value);
    else if (good)
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified %s (0x%x).", field.name, value);
    else if (field.bit)
        log.Write(TEST_STATUS_ERROR, "%s is %ub, Expected %ub.", field.name, value, expected);
    else if (wording == Mismatch::Is)
        log.Write(TEST_STATUS_ERROR, "%s is 0x%x, Expected 0x%x.", field.name, value, expected);
    else if (wording == Mismatch::Changed)
        log.Write(TEST_STATUS_ERROR, "%s changed (Got 0x%x, Expected 0x%x).", field.name, value, expected);
    else
        log.Write(TEST_STATUS_ERROR, "%s changed from Transmit Descriptor (Got 0x%x, Expected 0x%x).", field.name,
                  value, expected);
    if (!good)
        for (const EUSB4_Assertions requirement : requirements)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
    FlushOutput(true);
    return good;
}

void CheckStatusFields(std::uint32_t status, const std::vector<StatusCheck>& checks)
{
    for (const StatusCheck& check : checks)
        CheckStatusField(status, *check.field, check.expected, check.wording, check.requirements);
}

std::vector<std::uint32_t> LatestTransmitStatusWords(std::uint16_t ring, std::uint16_t count)
{
    return StatusWordsOf(count, [&](std::vector<void*>& buffers) {
        HALReadLatestUsedTransmitDescriptors(&buffers, ring, count);
    });
}

std::vector<std::uint32_t> LatestReceiveStatusWords(std::uint16_t ring, std::uint16_t count)
{
    return StatusWordsOf(count, [&](std::vector<void*>& buffers) {
        HALReadLatestUsedReceiveDescriptors(&buffers, ring, count);
    });
}

std::uint32_t Ring0LatestReceiveStatusWord()
{
    return StatusWordsOf(1, [](std::vector<void*>& buffers) { HALReadRing0LatestUsedReceiveDescriptor(buffers[0]); })
        .front();
}

} // namespace hostinterface

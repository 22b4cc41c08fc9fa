/*
 * Builds an acknowledged reply no longer than wLength: an 18-byte descriptor asked for with
 * wLength 8 gives 8 bytes.
 */
#include "benchsim/xhci/UsbWire.h"

#include <algorithm>

namespace usb_wire {

Reply Answer(const Setup& setup, std::span<const std::uint8_t> bytes)
{
    const std::size_t length = std::min<std::size_t>(setup.wLength, bytes.size());
    return Reply::Ack(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
}

} // namespace usb_wire

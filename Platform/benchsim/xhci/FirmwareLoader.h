#pragma once
// The full- and high-speed compliance test device before it has its firmware:
// an FX or FX2 microcontroller. Its vendor request 0xA0 writes internal RAM
// and the CPU control register (1 holds the CPU in reset, 0 lets it run);
// 0xA3 with wIndex 0xBEEF writes external RAM, but only while a loader runs.
// When the CPU starts, what it runs depends on the RAM: the loader image
// (whole) makes a running loader; the test firmware (whole, internal and
// external) makes the chip leave its port and attach as the compliance test
// device; anything else runs nothing.
#include "benchsim/xhci/UsbDevice.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

enum class FirmwareChip : std::uint8_t { Fx, Fx2 };

// An image as address ranges of bytes.
struct FirmwareRecord {
    std::uint16_t address = 0;
    Bytes data;
};
using FirmwareImage = std::vector<FirmwareRecord>;

struct FirmwareChipShape {
    UsbSpeed speed;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t cpuControlRegister;
    std::uint16_t internalRamTop;
};

class FirmwareLoader : public UsbDevice {
public:
    static const FirmwareChipShape& Shape(FirmwareChip chip);
    static const char* ChipName(FirmwareChip chip);
    static std::optional<FirmwareChip> ChipNamed(std::string_view name);
    // Images the bench uses when the bench file gives none: small, with
    // records in internal RAM and, for the firmware, in external RAM too.
    static FirmwareImage DefaultLoaderImage(FirmwareChip chip);
    static FirmwareImage DefaultFirmwareImage(FirmwareChip chip);

    // programmed: the device the chip becomes once its test firmware runs.
    FirmwareLoader(UsbEnvironment& environment, std::string name, FirmwareChip chip, FirmwareImage loader,
                   FirmwareImage firmware, UsbDevice& programmed);

    bool faultTarget() const override { return false; }
    bool loaderRunning() const { return m_LoaderRunning; }
    bool cpuHeld() const { return m_Held; }
    std::uint8_t internalRam(std::uint16_t address) const;

protected:
    usb_wire::Reply vendorRequest(const usb_wire::Setup& setup, std::span<const std::uint8_t> outData) override;

private:
    bool holds(const FirmwareImage& image) const;
    void run();

    const FirmwareChip m_Chip;
    const FirmwareImage m_LoaderImage;
    const FirmwareImage m_FirmwareImage;
    UsbDevice& m_Programmed;
    std::map<std::uint16_t, std::uint8_t> m_Internal;
    std::map<std::uint16_t, std::uint8_t> m_External;
    bool m_Held = false;
    bool m_LoaderRunning = false;
};

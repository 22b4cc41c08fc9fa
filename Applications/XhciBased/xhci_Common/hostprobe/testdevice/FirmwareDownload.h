#pragma once
// Firmware download to the full- and high-speed compliance test device: a
// loader image, then the test firmware, as hexadecimal object records sent
// with the chip's vendor requests.
#include "buskit/ReturnCode.h"
#include "hostprobe/testdevice/HexRecords.h"

#include <array>
#include <cstdint>
#include <cstdio>

class CXhciTestDevice;

struct FirmwareImages {
    const char* chip;
    const char* loaderFile;
    const char* firmwareFile;
    std::uint16_t cpuControlRegister;
    std::uint16_t internalRamTop;
};

// By firmware kind (CTSInterface::SearchFWTable): 0 FX, 1 FX2.
inline constexpr std::array<FirmwareImages, 2> kFirmwareImages = {{
    {"FX", "fxloader.hex", "compldevicefw_fxfs.hex", 0x7F92, 0x1B3F},
    {"FX2", "fx2loader.hex", "compldevicefw_fx2hs.hex", 0xE600, 0x1FFF},
}};

inline bool isFX2InternalRAM(std::uint16_t address, std::uint16_t top) { return address <= top; }
inline bool isFX2ExternalRAM(std::uint16_t address, std::uint16_t top) { return address > top; }

class CFirmwareDownload {
public:
    using RamFilter = bool (*)(std::uint16_t address, std::uint16_t top);

    // The loader's write to external RAM.
    static constexpr std::uint16_t kExternalRamIndex = 0xBEEF;
    static constexpr std::uint32_t kRecordTimeoutMs = 50;
    static constexpr std::uint32_t kResetTimeoutMs = 5000;
    static constexpr int kRecordAttempts = 3;
    // What a record longer than a record may be counts as.
    static constexpr RETURN_CODE kRecordTooLong = 0x80008009u;

    explicit CFirmwareDownload(CXhciTestDevice& device) : m_Device(device) {}

    // Sends one image; a failure of any record fails the image.
    RETURN_CODE downloadImageFile(std::FILE* file, std::uint16_t cpuControlRegister, std::uint16_t internalTop);
    // Sends the data records the filter accepts; the first failure, else the last result.
    RETURN_CODE parseAndSendRecs(const char* text, RamFilter filter, std::uint8_t request, std::uint16_t wIndex,
                                 std::uint16_t internalTop);
    RETURN_CODE sendHexRec2Dev(std::uint8_t request, std::uint16_t wIndex, std::uint16_t address, std::uint8_t* data,
                               std::uint16_t length);
    RETURN_CODE do8051Reset(std::uint8_t value, std::uint16_t cpuControlRegister);

private:
    CXhciTestDevice& m_Device;
};

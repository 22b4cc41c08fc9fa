#include "benchsim/xhci/FirmwareLoader.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/xhci/UsbEnvironment.h"

#include <array>

using namespace usb_wire;

namespace {

const FaultSwitch kVectorWriteStalls{
    "xhci.loader.vector_write_stalls",
    "the firmware loader stalls every internal RAM write at address 0 (the first record of an image): the download "
    "must report the image as failed and the chip must stay unprogrammed"};

constexpr std::uint8_t kFirmwareLoad = 0xA0;
constexpr std::uint8_t kExternalRamLoad = 0xA3;
constexpr std::uint16_t kExternalRamIndex = 0xBEEF;
constexpr std::uint8_t kHoldReset = 1;

constexpr std::array<FirmwareChipShape, 2> kChips = {{
    {UsbSpeed::Full, 0x0547, 0x2235, 0x7F92, 0x1B3F},
    {UsbSpeed::High, 0x04B4, 0x8613, 0xE600, 0x1FFF},
}};

FirmwareRecord Record(std::uint16_t address, std::size_t length, std::uint8_t seed)
{
    FirmwareRecord record{address, Bytes(length)};
    for (std::size_t i = 0; i < length; ++i)
        record.data[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return record;
}

UsbDescriptorSet ChipDescriptors(FirmwareChip chip)
{
    const FirmwareChipShape& shape = FirmwareLoader::Shape(chip);
    UsbIdentity identity;
    identity.vendorId = shape.vendorId;
    identity.productId = shape.productId;
    identity.deviceClass = 0xFF;
    identity.deviceSubClass = 0xFF;
    identity.deviceProtocol = 0xFF;
    identity.bcdUSB = 0x0200;
    identity.product = chip == FirmwareChip::Fx ? "FX" : "FX2";
    return UsbDescriptorSet::Made(shape.speed, identity, UsbDescriptorSet::PlainInterfaces(shape.speed));
}

} // namespace

const FirmwareChipShape& FirmwareLoader::Shape(FirmwareChip chip) { return kChips[static_cast<std::size_t>(chip)]; }

const char* FirmwareLoader::ChipName(FirmwareChip chip) { return chip == FirmwareChip::Fx ? "fx" : "fx2"; }

std::optional<FirmwareChip> FirmwareLoader::ChipNamed(std::string_view name)
{
    if (name == "fx")
        return FirmwareChip::Fx;
    if (name == "fx2")
        return FirmwareChip::Fx2;
    return std::nullopt;
}

FirmwareImage FirmwareLoader::DefaultLoaderImage(FirmwareChip)
{
    return {Record(0x0000, 16, 0x02), Record(0x0010, 16, 0x31), Record(0x0100, 8, 0x77)};
}

FirmwareImage FirmwareLoader::DefaultFirmwareImage(FirmwareChip chip)
{
    const std::uint16_t external = static_cast<std::uint16_t>(Shape(chip).internalRamTop + 1);
    return {Record(0x0000, 16, 0x90), Record(0x0200, 16, 0xA5), Record(external, 16, 0x3C),
            Record(static_cast<std::uint16_t>(external + 0x40), 12, 0x5E)};
}

FirmwareLoader::FirmwareLoader(UsbEnvironment& environment, std::string name, FirmwareChip chip, FirmwareImage loader,
                               FirmwareImage firmware, UsbDevice& programmed)
    : UsbDevice(environment, std::move(name), Shape(chip).speed, ChipDescriptors(chip)), m_Chip(chip),
      m_LoaderImage(std::move(loader)), m_FirmwareImage(std::move(firmware)), m_Programmed(programmed)
{
}

std::uint8_t FirmwareLoader::internalRam(std::uint16_t address) const
{
    auto it = m_Internal.find(address);
    return it == m_Internal.end() ? 0 : it->second;
}

bool FirmwareLoader::holds(const FirmwareImage& image) const
{
    const std::uint16_t top = Shape(m_Chip).internalRamTop;
    for (const FirmwareRecord& record : image)
        for (std::size_t i = 0; i < record.data.size(); ++i) {
            const auto address = static_cast<std::uint16_t>(record.address + i);
            const auto& ram = address <= top ? m_Internal : m_External;
            auto it = ram.find(address);
            if (it == ram.end() || it->second != record.data[i])
                return false;
        }
    return true;
}

void FirmwareLoader::run()
{
    m_Held = false;
    if (!m_FirmwareImage.empty() && holds(m_FirmwareImage)) {
        note("test firmware runs: the chip attaches as " + m_Programmed.name());
        m_LoaderRunning = false;
        m_Environment.reattach(*this, m_Programmed);
        return;
    }
    m_LoaderRunning = !m_LoaderImage.empty() && holds(m_LoaderImage);
    note(m_LoaderRunning ? "loader runs" : "the CPU runs an incomplete image: nothing answers");
}

Reply FirmwareLoader::vendorRequest(const Setup& setup, std::span<const std::uint8_t> outData)
{
    if (setup.in())
        return Reply::Stall();
    const FirmwareChipShape& shape = Shape(m_Chip);
    if (setup.bRequest == kFirmwareLoad) {
        if (setup.wValue == shape.cpuControlRegister && outData.size() == 1) {
            if ((outData[0] & kHoldReset) != 0) {
                m_Held = true;
                m_LoaderRunning = false;
            } else {
                run();
            }
            return Reply::Ack();
        }
        if (setup.wValue + outData.size() > std::size_t{shape.internalRamTop} + 1) {
            refuse("0xA0 write past internal RAM");
            return Reply::Stall();
        }
        if (setup.wValue == 0 && m_Environment.faultOn(kVectorWriteStalls))
            return Reply::Stall();
        for (std::size_t i = 0; i < outData.size(); ++i)
            m_Internal[static_cast<std::uint16_t>(setup.wValue + i)] = outData[i];
        return Reply::Ack();
    }
    if (setup.bRequest == kExternalRamLoad && setup.wIndex == kExternalRamIndex) {
        if (!m_LoaderRunning || m_Held || setup.wValue <= shape.internalRamTop) {
            refuse("0xA3 write without a running loader or into internal RAM");
            return Reply::Stall();
        }
        for (std::size_t i = 0; i < outData.size(); ++i)
            m_External[static_cast<std::uint16_t>(setup.wValue + i)] = outData[i];
        return Reply::Ack();
    }
    return Reply::Stall();
}

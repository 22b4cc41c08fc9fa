#include "fabrictests/tbt3/BitBanging.h"

#include "tbt3/internal/Tbt3Registers.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>

namespace {

namespace regs = tbt3regs;

// Half a period of the flash clock.
constexpr std::chrono::milliseconds kFlashHalfClock{1};

std::uint8_t Bit(std::uint32_t value, regs::Field field) { return static_cast<std::uint8_t>(field.get(value)); }

} // namespace

CBitBanging::CBitBanging(sv_wrapper route) : m_topologyId(route.str().c_str())
{
    fillBitBangingValues();
    readBitBanging();
}

void CBitBanging::fillBitBangingValues()
{
    const std::string at = route();
    const std::uint32_t first = linkfields::kNextCapability.get(linkfields::ReadRouter(at, linkfields::ROUTER_CS_1));
    ConfigurationSpaceAccess access;
    for (const USB4_CAPABILITY& capability :
         access.getCapabilities(at.c_str(), 0, linkfields::kDevice, static_cast<unsigned short>(first))) {
        if (capability.capabilityId != VENDOR_SPECIFIC_CAPABILITY || capability.vsecId != regs::kVsc1Id)
            continue;
        m_offset = static_cast<std::uint16_t>(capability.offset + regs::VSC1_BIT_BANGING);
        m_dromAddress = static_cast<std::uint16_t>(regs::kDromFlashAddress.get(
            linkfields::ReadRouter(at, static_cast<std::uint16_t>(capability.offset + regs::VSC1_DROM_ADDRESS))));
        return;
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Unable to find Vendor Specific Capability 1 on %s",
                                 "fillBitBangingValues", at.c_str());
}

void CBitBanging::readBitBanging()
{
    const std::uint32_t value = linkfields::ReadRouter(route(), m_offset);
    m_flSK = Bit(value, regs::kFlashClock);
    m_flCS = Bit(value, regs::kFlashChipSelect);
    m_flDI = Bit(value, regs::kFlashDataIn);
    m_flDO = Bit(value, regs::kFlashDataOut);
    m_bitBangingEnable = Bit(value, regs::kBitBangingEnable);
    m_invalidFlashMemory = Bit(value, regs::kInvalidFlashMemory);
}

void CBitBanging::writeBitBanging()
{
    const std::uint32_t lines = regs::kFlashClock.put(0, m_flSK) | regs::kFlashChipSelect.put(0, m_flCS) |
                                regs::kFlashDataIn.put(0, m_flDI);
    HALWriteDwordWithMaskToUSB4ConfigSpace(route().c_str(), 0, linkfields::kDevice, m_offset, lines, regs::kFlashLines,
                                           false);
}

void CBitBanging::writeEnable(bool enable)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, enable ? "Enabling Bit Banging..." : "Disabling Bit Banging...");
    HALWriteDwordWithMaskToUSB4ConfigSpace(route().c_str(), 0, linkfields::kDevice, m_offset,
                                           regs::kBitBangingEnable.put(0, enable ? 1 : 0), regs::kBitBangingEnable.mask, false);
}

void CBitBanging::enableBitBanging() { writeEnable(true); }

void CBitBanging::disableBitBanging() { writeEnable(false); }

void CBitBanging::clock()
{
    m_flSK = m_flSK ? 0 : 1;
    writeBitBanging();
}

void CBitBanging::reset()
{
    m_flCS = 1;
    writeBitBanging();
    m_flSK = 1;
    writeBitBanging();
    m_flDI = 0;
    writeBitBanging();
}

void CBitBanging::start()
{
    m_flSK = 0;
    writeBitBanging();
    m_flCS = 0;
    writeBitBanging();
}

void CBitBanging::stop()
{
    m_flCS = 1;
    writeBitBanging();
    m_flSK = 1;
    writeBitBanging();
}

void CBitBanging::sendByte(unsigned char byte)
{
    for (unsigned bit = 0; bit < m_bitsPerByte; ++bit) {
        m_flDI = (byte & 0x80) != 0 ? 1 : 0;
        writeBitBanging();
        clock();
        Clock::sleep_for(kFlashHalfClock);
        clock();
        Clock::sleep_for(kFlashHalfClock);
        byte = static_cast<unsigned char>(byte << 1);
    }
}

unsigned char CBitBanging::readByte()
{
    unsigned result = 0;
    for (unsigned bit = 0; bit < m_bitsPerByte; ++bit) {
        clock();
        readBitBanging();
        result = (result << 1) | m_flDO;
        Clock::sleep_for(kFlashHalfClock);
        clock();
        Clock::sleep_for(kFlashHalfClock);
    }
    return static_cast<unsigned char>(result);
}

unsigned short CBitBanging::readFlashMemory(unsigned short address)
{
    ZelLogger& log = *CAppState::Log();
    enableBitBanging();
    log.Write(TEST_STATUS_PASS, Verbose, "Reading Flash Memory at Address 0x%x through Bit Banging...",
              unsigned(address));
    reset();
    start();
    sendByte(m_readCommand);
    sendByte(static_cast<unsigned char>(address >> 8));
    sendByte(static_cast<unsigned char>(address & 0xFF));
    const unsigned first = readByte();
    const unsigned second = readByte();
    stop();
    const auto word = static_cast<unsigned short>((second << 8) | first);
    log.Write(TEST_STATUS_PASS, Verbose, "Read at Address 0x%x Returned: 0x%x", unsigned(address), unsigned(word));
    disableBitBanging();
    return word;
}

void CBitBanging::printBitBangingInterface()
{
    readBitBanging();
    ZelLogger& log = *CAppState::Log();
    log.Info("\nBit Banging Interface:");
    log.Info("FL_SK (Clock): %u", unsigned(m_flSK));
    log.Info("FL_CS (Chip Select): %u", unsigned(m_flCS));
    log.Info("FL_DI (Data Input): %u", unsigned(m_flDI));
    log.Info("FL_DO (Data Output): %u", unsigned(m_flDO));
    log.Info("Bit Banging Enable: %u", unsigned(m_bitBangingEnable));
    log.Info("Invalid Flash Memory: %u", unsigned(m_invalidFlashMemory));
}

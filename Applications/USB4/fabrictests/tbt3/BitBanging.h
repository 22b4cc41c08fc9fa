#pragma once
// Flash access through the bit-banging register of a TBT3-compatible router's
// Vendor Specific Capability 1, and the TBT3 DROM read through it. Software
// drives the flash's clock, chip-select (active low) and data-in lines with
// masked writes of the register and samples its data-out line; a 16-bit word
// costs 40 clocked bits of 2 ms each. Nothing is ever written to the flash.
//
//   CBitBanging flash("0 0 0 0 0 0 1");   // throws without VSC 1
//   const unsigned short word = flash.readFlashMemory(0x148);
#include "fabrictests/tbt3/Tbt3DromEntries.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

class CBitBanging
{
public:
    // Locates the capability, then reads the register.
    explicit CBitBanging(sv_wrapper route);
    CBitBanging(const CBitBanging&) = delete;
    CBitBanging& operator=(const CBitBanging&) = delete;

    std::uint16_t getOffset() const { return m_offset; }
    std::uint16_t getDROMAddress() const { return m_dromAddress; }

    void fillBitBangingValues();
    void readBitBanging();
    void writeBitBanging();
    void enableBitBanging();
    void disableBitBanging();
    void clock();
    void reset();
    void start();
    void stop();
    void sendByte(unsigned char byte);
    unsigned char readByte();
    // The little-endian word at `address` and the next byte.
    unsigned short readFlashMemory(unsigned short address);
    void printBitBangingInterface();

    // The DROM (Tbt3DromEntries.h), appended to what an earlier read stored.
    void readDROM();
    void printDROM() const;
    bool isLaneAdapterInDROM(unsigned char adapter) const;
    bool isPCIeUpAdapterInDROM(unsigned char adapter) const;
    bool isPCIeDownAdapterInDROM(unsigned char adapter) const;
    const Tbt3DromImage& drom() const { return m_drom; }

    CSafeString m_topologyId;
    std::uint16_t m_offset = 0;
    std::uint16_t m_dromAddress = 0;
    // The register's bits 0 to 5 as the program last wrote or read them.
    std::uint8_t m_flSK = 0;
    std::uint8_t m_flCS = 0;
    std::uint8_t m_flDI = 0;
    std::uint8_t m_flDO = 0;
    std::uint8_t m_bitBangingEnable = 0;
    std::uint8_t m_invalidFlashMemory = 0;
    std::uint8_t m_bitsPerByte = 8;
    std::uint8_t m_readCommand = 3;

private:
    std::string route() const { return m_topologyId.get(); }
    void writeEnable(bool enable);

    Tbt3DromImage m_drom;
};

#pragma once
// The SPI flash of a TBT3-compatible router, as software reaches it through
// the bit-banging register of Vendor Specific Capability 1: 64 KiB with 16-bit
// addresses. The flash sees the register's clock, chip-select (active low)
// and data-in lines only while Bit Banging Enable is set; otherwise it is
// deselected. With chip select low it takes bits on each rising clock edge,
// most significant bit first: a command byte and, for the read-data command
// (03h), two address bytes, high byte first; then it shifts the bytes from
// that address out on its data-out line, a bit on each falling edge, the
// address wrapping at the end. It answers no other command; its data-out line
// reads 1 whenever it does not drive it. It never changes its contents.
//
//   BitBangedFlash flash(image);
//   flash.written(VSC1_BIT_BANGING_ENABLE | VSC1_FL_CS | VSC1_FL_SK);

#include <cstdint>
#include <vector>

namespace fabric {

// Bytes every TBT3-compatible router's flash holds at fixed addresses, beside its DROM.
struct FlashFixedByte {
    std::uint16_t address;
    std::uint8_t value;
};
inline constexpr FlashFixedByte kFlashFixedBytes[] = {
    {0x75, 0x80}, {0x76, 0x00}, {0x77, 0x00}, {0x78, 0x00}, // the dword 00000080h at 75h
    {0x148, 0x01},
    {0x1A4, 0x11}, {0x1A5, 0x01}, {0x1A6, 0x00}, {0x1A7, 0x00}, // the dword 00000111h at 1A4h
};

class BitBangedFlash
{
public:
    // `image`: the contents, as many bytes as the flash holds (shorter ones read erased past their end).
    explicit BitBangedFlash(std::vector<std::uint8_t> image);

    void powerOn();
    // Software wrote the bit-banging register: its line bits and Bit Banging Enable.
    void written(std::uint32_t bitBanging);
    // The data-out line as the register reads it.
    bool dataOut() const noexcept { return m_DataOut; }
    std::uint8_t byteAt(std::uint16_t address) const;

private:
    enum class Phase : std::uint8_t { Deselected, Command, Address, DataFirst, Data, Ignoring };
    struct Lines {
        bool clock = true;
        bool selected = false;
        bool dataIn = false;
    };
    void risingEdge(bool dataIn);
    void fallingEdge();

    std::vector<std::uint8_t> m_Image;
    Lines m_Lines;
    Phase m_Phase = Phase::Deselected;
    std::uint32_t m_Shift = 0;
    unsigned m_Bits = 0;
    std::uint16_t m_Address = 0;
    int m_OutBit = 0;
    bool m_DataOut = true;
};

} // namespace fabric

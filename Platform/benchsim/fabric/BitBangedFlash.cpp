#include "benchsim/fabric/BitBangedFlash.h"

#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/VendorRegisters.h"

namespace fabric {

using namespace regs;

BitBangedFlash::BitBangedFlash(std::vector<std::uint8_t> image) : m_Image(std::move(image))
{
    m_Image.resize(model::kFlashBytes, model::kFlashErased);
}

void BitBangedFlash::powerOn()
{
    m_Lines = Lines{};
    m_Phase = Phase::Deselected;
    m_DataOut = true;
}

std::uint8_t BitBangedFlash::byteAt(std::uint16_t address) const
{
    return m_Image[address];
}

void BitBangedFlash::written(std::uint32_t bitBanging)
{
    const bool enabled = (bitBanging & VSC1_BIT_BANGING_ENABLE) != 0;
    Lines now{m_Lines.clock, false, false};
    if (enabled)
        now = Lines{(bitBanging & VSC1_FL_SK) != 0, (bitBanging & VSC1_FL_CS) == 0, (bitBanging & VSC1_FL_DI) != 0};
    const Lines before = m_Lines;
    m_Lines = now;
    if (now.selected != before.selected) {
        // A new selection starts a command; the end of one lets the data-out line go.
        m_Phase = now.selected ? Phase::Command : Phase::Deselected;
        m_Shift = 0;
        m_Bits = 0;
        m_DataOut = true;
        return;
    }
    if (!now.selected || now.clock == before.clock)
        return;
    if (now.clock)
        risingEdge(now.dataIn);
    else
        fallingEdge();
}

void BitBangedFlash::risingEdge(bool dataIn)
{
    if (m_Phase != Phase::Command && m_Phase != Phase::Address)
        return;
    m_Shift = (m_Shift << 1) | (dataIn ? 1u : 0u);
    ++m_Bits;
    if (m_Phase == Phase::Command && m_Bits == 8) {
        m_Phase = m_Shift == SPI_READ_DATA ? Phase::Address : Phase::Ignoring;
        m_Shift = 0;
        m_Bits = 0;
    } else if (m_Phase == Phase::Address && m_Bits == 16) {
        m_Address = static_cast<std::uint16_t>(m_Shift);
        m_Phase = Phase::DataFirst;
    }
}

void BitBangedFlash::fallingEdge()
{
    if (m_Phase == Phase::DataFirst) {
        m_Phase = Phase::Data;
        m_OutBit = 7;
    } else if (m_Phase == Phase::Data && --m_OutBit < 0) {
        ++m_Address;
        m_OutBit = 7;
    } else if (m_Phase != Phase::Data) {
        return;
    }
    m_DataOut = ((byteAt(m_Address) >> m_OutBit) & 1) != 0;
}

} // namespace fabric

#pragma once
// ControlPacket: what every control packet class shares. It owns the image in
// wire order (big-endian dwords), loads it from outside bytes, copies it, and
// keeps the CRC-32C in the dword after the bytes it covers.

#include "fabricsvc/common/BitField.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/packets/USB4Packet.h"
#include "fabricsvc/traffic/TrafficImage.h"

#include <cstdint>
#include <optional>

// What a kind's own messages call it (printf formats, "%u" where a count goes).
struct ControlPacketTexts
{
    char const* allocateFailed;   // the byte count
    char const* reallocateFailed; // the byte count; null for fixed-length kinds
    char const* nullData;
    char const* tooShort;         // the length given, the minimum
    char const* tooShortOnConstruction;
};

class ControlPacket : public IUSB4Packet
{
public:
    ~ControlPacket() override = default;

    void ToBuffer(void* destination) const override;
    void const* ObjectBuffer() const override { return m_Image.Data(); }
    // Dword index below ObjectLength() / 4; the word exactly as stored.
    unsigned int GetBuffer(unsigned long index) const override;
    // Stores the word as given; the CRC is left as it is.
    void UpdateBuffer(unsigned int value, unsigned long index) override;

    RouteString GetRouteString() const;
    bool CMBit() const;
    // The CRC dword as it is stored, and the CRC the covered bytes call for.
    unsigned int CRC() const;
    unsigned int ExpectedCRC() const;
    // Bytes covered by the CRC: every byte before the CRC dword.
    unsigned int CRCCoveredLength() const { return ObjectLength() - 4; }
    void ComputeCRC();

protected:
    enum class CmBit
    {
        Clear,
        Set,
        Keep,
    };

    explicit ControlPacket(ControlPacketTexts const& texts) : m_Texts(&texts) {}
    // Own image, same bytes.
    ControlPacket(ControlPacket const& other);
    // Grows the image when the source's is longer (never shrinks), then copies it.
    ControlPacket& operator=(ControlPacket const& other);

    // A zeroed image of length bytes in place of the old one.
    void AllocateImage(unsigned int length);
    // At least length bytes, contents kept.
    void EnsureImage(unsigned int length);
    unsigned int Allocated() const { return m_Image.Allocated(); }

    // Refuses null data and fewer than minimum bytes with the kind's messages.
    void CheckSource(void const* data, unsigned int length, unsigned int minimum, bool construction) const;
    // Copies length bytes in wire order (or with dwords reversed) to the image start.
    void CopyIn(void const* data, unsigned int length, bool reverseDwords);

    std::uint32_t Dword(unsigned int index) const;
    void SetDword(unsigned int index, std::uint32_t value);
    std::uint32_t Field(BitField field) const;
    // Replaces one field of dword 2 and recomputes the CRC.
    void SetField(BitField field, std::uint32_t value);
    void WriteRoute(RouteString const& route, CmBit cm);
    void WriteCmBit(CmBit cm);
    // Writes data dwords from host-order values (zeros for null data), starting at dword first.
    void WriteData(unsigned int first, unsigned int const* data, unsigned int count);
    // The CRC dword: the computed one, or the one given.
    void FinishImage(std::optional<unsigned int> crc);

    ControlPacketTexts const& Texts() const { return *m_Texts; }

private:
    ControlPacketTexts const* m_Texts;
    TrafficImage m_Image;
};

// A control packet of one fixed image length (12 or 16 bytes).
class FixedLengthPacket : public ControlPacket
{
public:
    unsigned int ObjectLength() const override { return m_Length; }
    // Copies exactly the fixed length; longer buffers are accepted and the rest ignored.
    void SetBuffer(void const* data, unsigned int length, bool reverseDwords) override;

protected:
    // A zeroed image.
    FixedLengthPacket(ControlPacketTexts const& texts, unsigned int length);
    // The image loaded from outside bytes.
    FixedLengthPacket(ControlPacketTexts const& texts, unsigned int length, void const* data, unsigned int dataLength);
    // Route string, the dword after it (none in a 12-byte image), then the CRC.
    FixedLengthPacket(ControlPacketTexts const& texts, unsigned int length, RouteString const& route, CmBit cm,
                      std::uint32_t dword2, std::optional<unsigned int> crc);

private:
    unsigned int m_Length;
};

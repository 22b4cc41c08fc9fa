#pragma once
// Hexadecimal object records (":LLAAAATT<data>CC") of the compliance test
// device's firmware images.
#include <cstdint>

// One parsed record; a record holds at most 16 data bytes.
struct UlvarHexRecord {
    static constexpr std::uint8_t kMaxData = 16;
    static constexpr std::uint8_t kDataRecord = 0;

    std::uint8_t byteCount = 0;
    std::uint16_t loadAddress = 0;
    std::uint8_t recordType = 0;
    std::uint8_t data[kMaxData] = {};
    std::uint8_t checksum = 0; // not filled
};

// Parses the record that starts just after its ':' in a NUL-terminated text.
// Data beyond 16 bytes is skipped (the byte count still says how many there
// were). Returns the position after the record's data, or null for a null text.
const char* parseHexRecord(const char* afterColon, UlvarHexRecord& record);

// The position just after the next mark, or null at the end of the text.
const char* findNextHexRecStart(const char* text, char mark);

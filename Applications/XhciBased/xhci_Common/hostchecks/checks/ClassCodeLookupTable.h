#pragma once
// The interface class-code list: pairs "code name" in a text file (decimal
// code, one word), read whole into a table of names by class code. A table
// is valid only when the whole file was read, with fewer than 64 entries.
#include <cstdint>
#include <vector>

// The list's file name, looked for in the working folder.
inline constexpr const char* kInterfaceClassCodeList = "norvane-interfaceclasscodes.cod";

class CClassCodeLookupTable {
public:
    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kNameSize = 132; // a name keeps at most 131 characters

    // Reads the list; a missing or malformed list leaves the table invalid and
    // is logged, with its path, under the warning status.
    explicit CClassCodeLookupTable(const char* path);
    ~CClassCodeLookupTable();
    CClassCodeLookupTable(const CClassCodeLookupTable&) = delete;
    CClassCodeLookupTable& operator=(const CClassCodeLookupTable&) = delete;

    bool Valid() const { return m_Valid; }
    std::uint64_t Count() const { return m_Count; }
    // The name of the first entry with the code; null when there is none or the table is invalid.
    const char* CheckClassCode(std::uint8_t code) const;

private:
    struct Entry {
        std::uint8_t code;
        char name[kNameSize];
    };

    std::uint64_t m_Count = 0;
    bool m_Valid = false;
    std::vector<Entry> m_Entries;
};

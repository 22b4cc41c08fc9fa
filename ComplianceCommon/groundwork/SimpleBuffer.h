#pragma once
// Reusable scratch storage for formatted text. It grows in steps of 1024 bytes,
// never copies old contents when it grows, and never shrinks through Get.

#include <cstdint>
#include <memory>

class CSimpleBuffer
{
public:
    static constexpr std::uint64_t kGranule = 1024;

    CSimpleBuffer() noexcept = default;
    CSimpleBuffer(const CSimpleBuffer& other);
    CSimpleBuffer(CSimpleBuffer&& other) noexcept;
    CSimpleBuffer& operator=(const CSimpleBuffer& other);
    CSimpleBuffer& operator=(CSimpleBuffer&& other) noexcept;
    ~CSimpleBuffer();

    // At least n bytes; storage that is large enough is returned with its contents kept.
    char* Resize(std::uint64_t n);
    char* Get(std::uint64_t n) { return Resize(n); }

    char* Data() noexcept { return m_Storage.get(); }
    const char* Data() const noexcept { return m_Storage.get(); }
    std::uint64_t Capacity() const noexcept { return m_Capacity; }

    // Buffers without storage are never equal, not even to each other.
    friend bool operator==(const CSimpleBuffer& a, const CSimpleBuffer& b) noexcept;

private:
    std::unique_ptr<char[]> m_Storage;
    std::uint64_t m_Capacity = 0;
};

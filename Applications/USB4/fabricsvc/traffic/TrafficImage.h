#pragma once
// The owned byte image of a traffic object, taken from and returned to the
// process-wide allocator. The owner decides what a refused request means.

#include <cstdint>

class TrafficImage
{
public:
    TrafficImage() = default;
    ~TrafficImage();
    TrafficImage(TrafficImage const&) = delete;
    TrafficImage& operator=(TrafficImage const&) = delete;

    // A new block of size bytes in place of the old one; false (and no block) when refused.
    bool Allocate(unsigned int size);
    // The block resized to exactly size bytes, contents kept; false keeps the old block.
    bool Resize(unsigned int size);

    std::uint8_t* Data() { return m_Bytes; }
    std::uint8_t const* Data() const { return m_Bytes; }
    unsigned int Allocated() const { return m_Allocated; }

private:
    void Release() noexcept;

    std::uint8_t* m_Bytes = nullptr;
    unsigned int m_Allocated = 0;
};

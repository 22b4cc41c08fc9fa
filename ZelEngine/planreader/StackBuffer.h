#pragma once
// The argument words of one library-function call: exactly N 64-bit words on the stack.

#include <array>
#include <cstddef>
#include <cstdint>

#include "groundwork/DoThrow.h"

inline constexpr std::size_t DADUVUVI_FUNCTION_MAX_PARAMS = 20;

template <std::size_t N>
class CStackBuffer
{
public:
    std::uint64_t& operator[](std::size_t index)
    {
        if (index >= N)
            DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "ERROR:  bad index into StackBuffer.");
        return m_Words[index];
    }
    std::uint64_t operator[](std::size_t index) const { return const_cast<CStackBuffer&>(*this)[index]; }
    static constexpr std::size_t size() { return N; }

private:
    std::array<std::uint64_t, N> m_Words{};
};

// CRC-32C over 1 MB buffers: the library's routine, its table path, and a
// plain loop of the processor's instruction as the yardstick.

#include "BenchFigures.h"

#include "fabricsvc/packets/CRCCalculator.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace {

// 1,048,576 bytes is a multiple of 8, so InstructionLoop covers the whole buffer and all three
// routines do the same amount of work.
constexpr unsigned int kBufferBytes = 1u << 20;
constexpr int kRuns = 200;

// Each result is stored here because a volatile write must happen, which keeps the compiler from
// dropping a CRC call whose value nobody reads.
volatile unsigned int g_sink;

#if defined(__x86_64__)
// The attribute enables SSE4.2 for this one function, so the rest of the file still runs on
// processors without it. Callers must check crc32cHasInstruction first.
__attribute__((target("sse4.2"))) unsigned int InstructionLoop(unsigned char const* data, unsigned int length)
{
    std::uint64_t crc = 0xFFFFFFFFu;
    // Only whole 8-byte words are taken: a length of 20 would cover 16 bytes and leave 4 out.
    for (unsigned int i = 0; i + 8 <= length; i += 8) {
        std::uint64_t word;
        // memcpy reads the word without requiring data + i to be aligned.
        std::memcpy(&word, data + i, sizeof word);
        crc = _mm_crc32_u64(crc, word);
    }
    return ~static_cast<unsigned int>(crc);
}
#endif

// The median rate of kRuns runs over the buffer.
template <typename F>
double BytesPerSecond(std::vector<unsigned char> const& buffer, F&& crc)
{
    std::vector<double> rates;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        g_sink = crc(buffer.data(), static_cast<unsigned int>(buffer.size()));
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        rates.push_back(buffer.size() / seconds.count());
    }
    // Only the element at index 100 has to be in its sorted place, so a full sort is not needed.
    std::nth_element(rates.begin(), rates.begin() + kRuns / 2, rates.end());
    return rates[kRuns / 2];
}

} // namespace

CrcFigures MeasureCrc()
{
    std::vector<unsigned char> buffer(kBufferBytes);
    // The fixed seed gives the same bytes on every run, so figures from different runs compare
    // like with like.
    std::mt19937 random(1);
    for (auto& byte : buffer)
        byte = static_cast<unsigned char>(random());

    CrcFigures figures;
    figures.oursBytesPerSecond = BytesPerSecond(buffer, [](unsigned char const* data, unsigned int length) {
        return CRCCalculator::calculateCRC32(data, length, CRCCalculator::CRC32C_POLYNOMIAL);
    });
    figures.tableBytesPerSecond = BytesPerSecond(buffer, &CRCCalculator::crc32cByTable);
#if defined(__x86_64__)
    // Without the instruction the optional stays empty, and that is how controlport_bench knows to
    // skip the ratio.
    if (CRCCalculator::crc32cHasInstruction())
        figures.instructionBytesPerSecond = BytesPerSecond(buffer, &InstructionLoop);
#endif
    return figures;
}

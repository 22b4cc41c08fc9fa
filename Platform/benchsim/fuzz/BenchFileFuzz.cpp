// Bench files come from the operator: any bytes must give a bench or a
// BenchFileError, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "benchsim/file/BenchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const BenchBuilder builder =
            BenchFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
        (void)builder.build();
    } catch (const BenchFileError&) {
    }
    return 0;
}

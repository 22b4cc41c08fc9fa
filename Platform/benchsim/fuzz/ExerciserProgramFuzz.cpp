// Exerciser programs and their include files come from the analyzer computer: any bytes must
// give a program or an AnalyzerError, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "benchsim/analyzer/ExerciserProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // The same bytes serve as the one include file the program may read.
        (void)ParseExerciserProgram(text, [text](std::string_view) { return ParseIncludeFile(text, "fuzz.ginc"); });
    } catch (const std::runtime_error&) {
    }
    return 0;
}

// Entry points the system's seams resolve by name after loading the bench
// library at run time (they never link it).
#include <cstring>
#include <exception>
#include <string>

#include "benchsim/Bench.h"

#define BENCHSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void CopyText(const std::string& text, char* out, unsigned long size)
{
    if (!out || size == 0)
        return;
    const std::size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

} // namespace

// Makes the bench of the process from the bench file unless it has one: 0, or
// -1 with the reason (which names the member and the file) in `error`.
BENCHSIM_EXPORT int BenchSimAttach(const char* benchFile, char* error, unsigned long errorSize)
{
    try {
        Bench::Attach(benchFile ? benchFile : "");
        return 0;
    } catch (const std::exception& e) {
        CopyText(e.what(), error, errorSize);
    } catch (...) {
        CopyText("the simulated bench could not be made", error, errorSize);
    }
    return -1;
}

// 1 when a bench serves the process (made from a file or installed by a test).
BENCHSIM_EXPORT int BenchSimActive()
{
    return Bench::Current() != nullptr ? 1 : 0;
}

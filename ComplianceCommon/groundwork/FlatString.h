#pragma once
// The formatting core every library instantiates for its own argument lists.
// One per-thread format copy and work buffer serve every argument list (nothing
// formats while a format is built), so formatting needs no lock and, once grown,
// no allocation, and a library holds no per-thread variable for each list.

#include "groundwork/PrintfFormat.h"
#include "groundwork/SimpleBuffer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

using FormatIndent = std::pair<std::uint64_t, char>;

class CBasicFlatString
{
public:
    template <typename... Args>
    CBasicFlatString(CSimpleBuffer& out, printf_format<Args...> format, const Args&... args)
    {
        DoBuild(out, FormatIndent(0, '\0'), format, args...);
    }

    // Leaves in out: indent.first copies of indent.second, the text, a NUL.
    template <typename... Args>
    static void DoBuild(CSimpleBuffer& out, const FormatIndent& indent, printf_format<Args...> format,
                        const Args&... args)
    {
        // The conversions' temporaries (copies of views) live until the build is done.
        BuildConverted(out, indent, format.view(), PrintfArgument(args)...);
    }

private:
    struct Scratch {
        std::string format = std::string(512, '\0');
        CSimpleBuffer work;
    };
    // This thread's.
    static Scratch& ThreadScratch();

    template <typename... Converted>
    static void BuildConverted(CSimpleBuffer& out, const FormatIndent& indent, const sv_wrapper& format,
                               const Converted&... args)
    {
        Scratch& scratch = ThreadScratch();
        std::string& fmtStr = scratch.format;
        CSimpleBuffer& workBuffer = scratch.work;

        const std::array<CFormatArg, sizeof...(Converted)> packed{MakeFormatArg(args)...};
        if (format.data() != nullptr)
            fmtStr.assign(format.data(), format.size());
        else
            fmtStr.clear();

        // One pass into the work buffer as it stands; a second only when the text did not fit.
        const std::uint64_t capacity = workBuffer.Capacity();
        const bool indentFits = indent.first < capacity;
        const long long length =
            indentFits ? FormatPrintf(workBuffer.Data() + indent.first, capacity - indent.first, fmtStr.c_str(), packed)
                       : FormatPrintf(nullptr, 0, fmtStr.c_str(), packed);
        if (length < 0)
            throw std::runtime_error("INTERNAL ERROR - std::vsprintf() failed.");
        const std::uint64_t textSize = static_cast<std::uint64_t>(length) + 1;
        // An indent level lowered below zero wraps round to a huge count; no storage can hold it.
        if (indent.first > std::numeric_limits<std::uint64_t>::max() - textSize)
            throw std::bad_alloc();
        const std::uint64_t size = indent.first + textSize;
        if (size > capacity)
            FormatPrintf(workBuffer.Get(size) + indent.first, textSize, fmtStr.c_str(), packed);
        char* work = workBuffer.Data();
        std::memset(work, indent.second, indent.first);
        // Only the text is copied out, not the whole work buffer.
        std::memcpy(out.Get(size), work, size);
    }
};

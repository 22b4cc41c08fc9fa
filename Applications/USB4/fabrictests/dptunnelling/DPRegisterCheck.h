#pragma once
// Reads the registers of one DP adapter, once each, and checks their rows
// (DPFieldCheck.h): the basic adapter registers at their absolute dwords and
// the DP capability's registers by index, a heading logged between a read
// and its checks where the procedure has one.
#include "fabrictests/dptunnelling/DPFieldCheck.h"

#include <cstdint>
#include <initializer_list>

class TunnelingAdapter;

enum DPReadFlush : std::uint8_t
{
    DPFlushBeforeEveryRead, // FlushOutput(true) before each read, where a user abort is raised
    DPFlushOnlyWhereAsked,  // the procedure flushes itself
};

class DPRegisterReader
{
public:
    // With `emptyLineBeforeHeadings` each heading follows an empty line.
    DPRegisterReader(const DPCheckContext& context, const TunnelingAdapter& adapter, DPReadFlush flush,
                     bool emptyLineBeforeHeadings = false)
        : m_context(context), m_adapter(adapter), m_flush(flush), m_emptyLineBeforeHeadings(emptyLineBeforeHeadings)
    {
    }

    void basicRegisters() const;
    // Reads the capability register, logs the heading (if any) and checks each list of rows on it.
    std::uint32_t check(std::uint16_t index, const char* name, std::initializer_list<DPRows> rows,
                        const char* heading = nullptr) const;
    std::uint32_t check(std::uint16_t index, const char* name, DPRows rows, const char* heading = nullptr) const
    {
        return check(index, name, {rows}, heading);
    }

    // A capability register, read without checking.
    std::uint32_t read(std::uint16_t index) const;

private:
    std::uint32_t readDword(std::uint16_t dword) const;

    const DPCheckContext& m_context;
    const TunnelingAdapter& m_adapter;
    DPReadFlush m_flush;
    bool m_emptyLineBeforeHeadings;
};

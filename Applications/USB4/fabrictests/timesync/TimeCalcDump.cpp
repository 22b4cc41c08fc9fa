// The dump file of the external time calculation: fixed records of 16
// hexadecimal characters and two that are not looked at, from the first 4000
// bytes of the file only.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr std::size_t kDumpReadLimit = 4000;
constexpr std::size_t kDumpRecordDigits = 16;
constexpr std::size_t kDumpRecordStride = 18;
constexpr int kDumpBase = 16;

// The record's 16 characters alone, as strtoll reads them (a sign, "0x" and leading white space
// accepted, stopping at the first other character, clamped to the signed 64-bit range).
std::uint64_t DumpRecordValue(const char* record)
{
    std::array<char, kDumpRecordDigits + 1> text{};
    std::copy_n(record, kDumpRecordDigits, text.begin());
    return static_cast<std::uint64_t>(std::strtoll(text.data(), nullptr, kDumpBase));
}

} // namespace

void TimeSync::loadTimeCalcData(char const* path, std::vector<std::uint64_t>& samples)
{
    TmuLog().Info("\nLoading data from file: %s", path);
    if (!std::filesystem::exists(path))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "File does not exist: %s", path);
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Can't open file for read: %s", path);
    std::array<char, kDumpReadLimit> buffer{};
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (file.bad() || (file.fail() && !file.eof()))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unable to read from file: %s", path);
    const auto bytes = static_cast<std::size_t>(file.gcount());
    samples.clear();
    for (std::size_t offset = 0; offset < bytes; offset += kDumpRecordStride) {
        if (offset + kDumpRecordDigits > bytes)
            break;
        const char* record = buffer.data() + offset;
        if (std::find(record, record + kDumpRecordDigits, '\0') != record + kDumpRecordDigits)
            continue;
        samples.push_back(DumpRecordValue(record));
    }
}

// The response reader on arbitrary bytes, as the connection would deliver them: the length
// frame, the JSON text, then every result and returned parameter read back.
#include <cstdint>
#include <cstring>

#include "TracelinkHarness.h"
#include "groundwork/ZelException.h"
#include "tracelink/protocol/RemoteLecroyCommand.h"

namespace
{
// The bytes of one input; running out is what a closed connection looks like.
class InputBytes : public IResponseBytes
{
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}
    void receive(void* buffer, std::uint32_t count) override
    {
        if (count > m_left)
            throw ZelRunTimeException("Could not receive all data from socket", TEST_STATUS_ABORT);
        std::memcpy(buffer, m_data, count);
        m_data += count;
        m_left -= count;
    }
    void abandon(const CSafeString&) override {}

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every level is logged, so the log lines of the reader are exercised too.
    static tracelinktest::TracelinkHarness harness(Diagnostic, false);
    RemoteLecroyCommand command;
    InputBytes input(data, size);
    try {
        command.readResponse(input);
    } catch (const ZelException&) {
        return 0;
    }
    CSafeString text;
    command.getResponseResult(text);
    for (std::uint64_t position = 0; position <= command.responseParameterCount(); ++position) {
        text.clear();
        command.getResponseParameter(position, text);
    }
    return 0;
}

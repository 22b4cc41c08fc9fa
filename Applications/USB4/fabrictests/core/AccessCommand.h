#pragma once
// What a port or router operation read back from the router. Every field is
// zero or false until the operation sets it.
#include <cstdint>

struct AccessCommand
{
    // The opcode (port operation: 0 success, "ERR " not completed, "!CMD" not
    // supported) or the command dword (router operation) as read back.
    std::uint32_t m_command = 0;
    bool m_hasCommand = false;
    // The metadata register or dword as read back.
    std::uint32_t m_metadata = 0;
    bool m_hasMetadata = false;
    // The router sent the completion notification of the operation (USB4
    // version 2 routers only).
    bool m_completionNotified = false;
};

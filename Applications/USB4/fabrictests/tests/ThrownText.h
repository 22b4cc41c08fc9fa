#pragma once
// What a call throws, as text, for the tests that check a refusal's message.
#include <exception>
#include <string>

// The message the call throws, or "" when it throws nothing.
template <typename F>
std::string ThrownText(F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

#pragma once
// One request to the analyzer software, checked member by member.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Whatever the analyzer software refuses; its text becomes the reply's "error".
class AnalyzerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct RequestParameter {
    std::string type;
    std::string value;
};

struct AnalyzerRequest {
    bool apiFunction = false;
    std::string name;
    std::uint64_t id = 0;
    bool asksResult = false;
    std::vector<RequestParameter> parameters;
};

// Throws AnalyzerError naming what is wrong with the text.
AnalyzerRequest ParseRequest(std::string_view text);

// A parameter's decimal value; AnalyzerError naming the method when it is no number.
std::int64_t SignedValue(const AnalyzerRequest& request, std::size_t position);
std::uint64_t UnsignedValue(const AnalyzerRequest& request, std::size_t position);

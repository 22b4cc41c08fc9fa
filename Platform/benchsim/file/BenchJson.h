#pragma once
// One value of a bench file with its member path ("host.hostInterfaces[0].rings"),
// so that every error names the member and the file.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

class BenchFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class BenchJson
{
public:
    BenchJson(const rapidjson::Value& value, std::string path, const std::string& file);

    const std::string& path() const noexcept { return m_Path; }
    const std::string& file() const noexcept { return m_File; }
    const rapidjson::Value& raw() const noexcept { return m_Value; }

    // Throws BenchFileError: "<file>: member "<path>" <what>".
    [[noreturn]] void fail(std::string_view what) const;

    // Checks that this is an object whose members are all among `allowed`, each once.
    void allowMembers(std::initializer_list<std::string_view> allowed) const;
    bool has(std::string_view name) const;
    // A required member.
    BenchJson member(std::string_view name) const;
    // Every member in file order; an object is required.
    std::vector<std::pair<std::string, BenchJson>> members() const;
    // Every element; an array is required.
    std::vector<BenchJson> elements() const;

    // A whole number from min to max: a JSON number, or a string in decimal or
    // with "0x" in hexadecimal (for addresses and masks).
    std::uint64_t number(std::uint64_t min, std::uint64_t max) const;
    // The member's number, or `fallback` when the member is absent.
    std::uint64_t number(std::string_view name, std::uint64_t fallback, std::uint64_t min, std::uint64_t max) const;
    // The member's number (fractions allowed) from min to max, or `fallback` when the member is absent.
    double real(std::string_view name, double fallback, double min, double max) const;
    std::string text() const;
    bool flag() const;

private:
    BenchJson child(const rapidjson::Value& value, std::string_view name) const;

    const rapidjson::Value& m_Value;
    std::string m_Path;
    const std::string& m_File;
};

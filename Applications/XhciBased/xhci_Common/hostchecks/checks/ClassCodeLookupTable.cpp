#include "hostchecks/checks/ClassCodeLookupTable.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

std::string ShownPath(const char* path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::string(path) : absolute.string();
}

void Warn(const char* path, const std::string& why)
{
    CAppState::Log()->Warning("Interface class-code list \"%s\" %s", ShownPath(path).c_str(), why.c_str());
}

} // namespace

CClassCodeLookupTable::CClassCodeLookupTable(const char* path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path != nullptr ? path : "", "r"),
                                                                 &std::fclose);
    if (!file) {
        Warn(path != nullptr ? path : "", "could not be opened.");
        return;
    }
    std::vector<Entry> entries;
    for (;;) {
        int code = 0;
        Entry entry{};
        // Bounded fields: a longer name is cut at 131 characters and its rest skipped.
        const int read = std::fscanf(file.get(), "%10d %131s", &code, entry.name);
        if (read == EOF)
            break;
        if (read != 2) {
            Warn(path, "is malformed at entry " + std::to_string(entries.size() + 1) + ".");
            return;
        }
        (void)std::fscanf(file.get(), "%*[^ \t\r\n]");
        (void)std::fscanf(file.get(), " ");
        entry.code = static_cast<std::uint8_t>(code);
        entries.push_back(entry);
        if (entries.size() == kMaxEntries) {
            Warn(path, "holds " + std::to_string(kMaxEntries) + " entries or more.");
            return;
        }
    }
    m_Entries = std::move(entries);
    m_Count = m_Entries.size();
    m_Valid = true;
}

CClassCodeLookupTable::~CClassCodeLookupTable() = default;

const char* CClassCodeLookupTable::CheckClassCode(std::uint8_t code) const
{
    if (!m_Valid)
        return nullptr;
    for (const Entry& entry : m_Entries)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

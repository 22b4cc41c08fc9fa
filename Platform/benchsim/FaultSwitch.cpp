#include "benchsim/FaultSwitch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct FaultSwitchRegistry {
    std::mutex mutex;
    std::vector<const FaultSwitch*> switches;
};

FaultSwitchRegistry& FaultSwitchTheRegistry()
{
    static FaultSwitchRegistry registry;
    return registry;
}

} // namespace

FaultSwitch::FaultSwitch(const char* name, const char* text) : m_Name(name), m_Text(text)
{
    FaultSwitchRegistry& registry = FaultSwitchTheRegistry();
    std::lock_guard lock(registry.mutex);
    // Two switches of one name, or a name the bench file could not spell, is a
    // programming error that must not reach a bench.
    const bool taken = std::any_of(registry.switches.begin(), registry.switches.end(),
                                   [&](const FaultSwitch* other) { return std::string_view(other->name()) == name; });
    if (taken || !FaultCatalogue::WellFormed(name) || !text || !*text) {
        std::fprintf(stderr, "benchsim: bad or duplicate fault switch \"%s\"\n", name ? name : "");
        std::abort();
    }
    registry.switches.push_back(this);
}

std::vector<const FaultSwitch*> FaultCatalogue::All()
{
    FaultSwitchRegistry& registry = FaultSwitchTheRegistry();
    std::vector<const FaultSwitch*> all;
    {
        std::lock_guard lock(registry.mutex);
        all = registry.switches;
    }
    std::sort(all.begin(), all.end(),
              [](const FaultSwitch* a, const FaultSwitch* b) { return std::string_view(a->name()) < b->name(); });
    return all;
}

const FaultSwitch* FaultCatalogue::Find(std::string_view name)
{
    FaultSwitchRegistry& registry = FaultSwitchTheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const FaultSwitch* fault : registry.switches)
        if (name == fault->name())
            return fault;
    return nullptr;
}

bool FaultCatalogue::WellFormed(std::string_view name)
{
    // At least three dot-separated words of lower-case letters, digits and '_'.
    int words = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('.', start), name.size());
        const std::string_view word = name.substr(start, end - start);
        if (word.empty())
            return false;
        for (char c : word)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
                return false;
        ++words;
        start = end + 1;
    }
    return words >= 3;
}

void FaultSet::turnOn(const FaultSwitch& fault)
{
    std::lock_guard lock(m_Mutex);
    if (std::find(m_On.begin(), m_On.end(), &fault) == m_On.end())
        m_On.push_back(&fault);
    m_Any = true;
}

void FaultSet::turnOff(const FaultSwitch& fault)
{
    std::lock_guard lock(m_Mutex);
    m_On.erase(std::remove(m_On.begin(), m_On.end(), &fault), m_On.end());
    m_Any = !m_On.empty();
}

bool FaultSet::isOn(const FaultSwitch& fault) const
{
    if (!m_Any.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(m_Mutex);
    return std::find(m_On.begin(), m_On.end(), &fault) != m_On.end();
}

std::vector<const FaultSwitch*> FaultSet::switchedOn() const
{
    std::lock_guard lock(m_Mutex);
    return m_On;
}

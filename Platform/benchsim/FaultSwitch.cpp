/*
 * Registers named fault switches and tracks which of them are on in a bench. The constructor
 * enrols each switch in a registry shared by the catalogue's lookups, while a FaultSet holds only
 * pointers and compares switches by address.
 */
#include "benchsim/FaultSwitch.h"

#include <algorithm>

#include "benchsim/NamedRegistry.h"

using FaultRegistry = NamedRegistry<FaultSwitch>;

FaultSwitch::FaultSwitch(const char* name, const char* text) : m_Name(name), m_Text(text)
{
    // A name the bench file could not spell is as wrong as a name taken twice.
    FaultRegistry::Enrol(*this, name && FaultCatalogue::WellFormed(name) && text && *text, "fault switch");
}

std::vector<const FaultSwitch*> FaultCatalogue::All() { return FaultRegistry::All(); }

const FaultSwitch* FaultCatalogue::Find(std::string_view name) { return FaultRegistry::Find(name); }

bool FaultCatalogue::WellFormed(std::string_view name)
{
    // At least three dot-separated words of lower-case letters, digits and '_'.
    int words = 0;
    std::size_t start = 0;
    // The bound includes the end of the name so that a trailing dot yields an empty last word and
    // is rejected, as is an empty name. For "host.reset.stuck", 16 characters long, the words
    // start at 0, 5 and 11; start then becomes 17 and the loop ends with three words.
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
    // Other switches may still be on, so the flag follows the list.
    m_Any = !m_On.empty();
}

bool FaultSet::isOn(const FaultSwitch& fault) const
{
    // The flag only spares the lock when nothing is on; which switch is on is decided from the
    // list under the mutex.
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

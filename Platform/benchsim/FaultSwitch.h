#pragma once
// Planted faults. Each is a named switch of one model, defined at namespace
// scope in that model's source file, with one line of text: what it breaks and
// which check should catch it. Defining a switch adds it to the catalogue.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class FaultSwitch
{
public:
    // name: "<model>.<part>.<fault>", lower case, e.g. "host_interface.reset.stuck".
    FaultSwitch(const char* name, const char* text);
    FaultSwitch(const FaultSwitch&) = delete;
    FaultSwitch& operator=(const FaultSwitch&) = delete;

    const char* name() const noexcept { return m_Name; }
    const char* text() const noexcept { return m_Text; }

private:
    const char* m_Name;
    const char* m_Text;
};

// Every fault switch of the loaded libraries.
class FaultCatalogue
{
public:
    // Sorted by name.
    static std::vector<const FaultSwitch*> All();
    static const FaultSwitch* Find(std::string_view name);
    // Whether a name has the form the catalogue accepts.
    static bool WellFormed(std::string_view name);
};

// The switches turned on in one bench. A conforming bench has none.
class FaultSet
{
public:
    void turnOn(const FaultSwitch& fault);
    void turnOff(const FaultSwitch& fault);
    bool isOn(const FaultSwitch& fault) const;
    std::vector<const FaultSwitch*> switchedOn() const;

private:
    mutable std::mutex m_Mutex;
    std::vector<const FaultSwitch*> m_On;
    // Lets a conforming bench answer without taking the lock.
    std::atomic<bool> m_Any{false};
};

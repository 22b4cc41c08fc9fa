#pragma once
// The base of every model on the bench: a named stand-in for one piece of
// hardware (or of the world around it) that shares its bench's event log,
// fault switches and clock.

#include <iosfwd>
#include <string>

class Bench;
class EventLog;
class FaultSwitch;

class BenchModel
{
public:
    BenchModel(Bench& bench, std::string name);
    virtual ~BenchModel();
    BenchModel(const BenchModel&) = delete;
    BenchModel& operator=(const BenchModel&) = delete;

    const std::string& name() const noexcept { return m_Name; }
    // Its lines of the topology `benchsim show` prints, each ending in a line break.
    virtual void describe(std::ostream& out) const = 0;
    // Stops what the model runs on threads of its own. The bench calls it on every model before
    // it destroys any, so such a thread never meets a model already gone.
    virtual void stop() {}

protected:
    Bench& bench() const noexcept { return m_Bench; }
    EventLog& events() const;
    bool faultOn(const FaultSwitch& fault) const;
    // The name as the event log's source.
    const char* source() const noexcept { return m_Name.c_str(); }

private:
    Bench& m_Bench;
    const std::string m_Name;
};

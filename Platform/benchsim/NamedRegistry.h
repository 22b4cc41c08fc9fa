#pragma once
// The registry of one kind of object defined at namespace scope (fault switches, modelled
// scripts, link actions): each enrols itself from its constructor and is found by its name.
// Two of one name, or one its kind calls malformed, is a programming error that must not
// reach a bench: the process stops, naming it. Use it from the kind's own source file only,
// so that one registry serves the library.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

inline bool ExactName(std::string_view a, std::string_view b) { return a == b; }

template <class Entry, bool (*Same)(std::string_view, std::string_view) = ExactName>
class NamedRegistry
{
public:
    // `kind` names the kind in the message ("fault switch").
    static void Enrol(const Entry& entry, bool wellFormed, const char* kind)
    {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        const char* name = entry.name() ? entry.name() : "";
        if (!wellFormed || FindLocked(state, name)) {
            std::fprintf(stderr, "benchsim: bad or duplicate %s \"%s\"\n", kind, name);
            std::abort();
        }
        state.entries.push_back(&entry);
    }

    static const Entry* Find(std::string_view name)
    {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        return FindLocked(state, name);
    }

    // Sorted by name.
    static std::vector<const Entry*> All()
    {
        State& state = TheState();
        std::vector<const Entry*> all;
        {
            std::lock_guard lock(state.mutex);
            all = state.entries;
        }
        std::sort(all.begin(), all.end(),
                  [](const Entry* a, const Entry* b) { return std::string_view(a->name()) < b->name(); });
        return all;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<const Entry*> entries;
    };

    static State& TheState()
    {
        static State state;
        return state;
    }

    static const Entry* FindLocked(const State& state, std::string_view name)
    {
        for (const Entry* entry : state.entries)
            if (Same(entry->name(), name))
                return entry;
        return nullptr;
    }
};

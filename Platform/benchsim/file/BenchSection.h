#pragma once
// The sections of the bench file, each read by a reader of its own that turns
// the JSON into builder calls. A reader registers itself with a BenchSection
// object at namespace scope in its own file:
//
//   const BenchSection kSection{"host.hostInterfaces", &ReadHostInterfaces};
//
// A dotted path makes its first part a group: "host" is then an object whose
// members are the sections registered under "host.".

#include <string>
#include <vector>

class BenchBuilder;
class BenchJson;

using BenchSectionReader = void (*)(const BenchJson& section, BenchBuilder& builder);

class BenchSection
{
public:
    BenchSection(const char* path, BenchSectionReader reader);
    BenchSection(const BenchSection&) = delete;
    BenchSection& operator=(const BenchSection&) = delete;

    // Reads every member of an object of sections (the whole file: the top level).
    static void ReadGroup(const BenchJson& group, BenchBuilder& builder);
    // Every registered path, sorted.
    static std::vector<std::string> Paths();
};

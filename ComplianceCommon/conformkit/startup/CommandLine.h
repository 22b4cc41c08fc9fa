#pragma once
// Read-only handle on the parsed command line, and the command-line front end's manager object.
#include <QCommandLineParser>
#include <QStringList>

#include "groundwork/SafeString.h"

// Holds the Qt parser as its first member; the front end (or start-up) fills and parses it.
class CCommandLineParserImpl
{
public:
    QCommandLineParser m_Parser;
};

class CCommandLineParser
{
public:
    explicit CCommandLineParser(CCommandLineParserImpl const& impl) : m_Impl(impl) {}

    // Names of the options present on the command line, in the parser's order.
    QStringList OptionNames() const { return m_Impl.m_Parser.optionNames(); }
    // Last value given, else the default, else the empty text.
    CSafeString Value(QString const& name) const;

private:
    CCommandLineParserImpl const& m_Impl;
};

class CCommandLineMgr
{
public:
    CCommandLineMgr() = default;
    ~CCommandLineMgr() {}

private:
    [[maybe_unused]] void* m_Words[2] = {nullptr, nullptr};
};

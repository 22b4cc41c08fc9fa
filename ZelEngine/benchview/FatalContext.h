#pragma once
// The stage the graphical application is in, shown when an unknown failure ends it, and the
// texts the run code makes of failures.
#include <exception>

#include <QString>

// Copies at most 100 characters of text.
void SetFatalContext(char const* text);
char const* FatalContext();

// Names an allocation failure of the given type as the fatal context.
void RecordAllocationFailure(char const* typeName);

QString FormatUnexpectedFailure(std::exception const& failure);
QString FormatUnexpectedFailure(char const* text);

#pragma once
// The note a chapter test opens with: shown only at verbose output, which certification runs
// turn off. The output is flushed after it.
void LogVerboseOutputNote();
// Where the analyzer's two ports go, for a test whose trace is judged between them; flushed.
void LogAnalyzerPortsNote();

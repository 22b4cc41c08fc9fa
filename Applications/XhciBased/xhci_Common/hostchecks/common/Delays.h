#pragma once
// Busy waits on the process clock: they keep the processor and never sleep
// (a manual clock in tests moves itself on to the deadline instead).
void delayus(unsigned int microseconds);
void delayms(unsigned int milliseconds);
void delayns(unsigned int nanoseconds);

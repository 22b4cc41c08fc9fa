#pragma once
// The owned copy of descriptor bytes that a descriptor set keeps; allocated
// and freed only here, so both happen in this library.

// Drops the copy (if any) and leaves buffer null.
void ReleaseBuffer(unsigned char*& buffer);

// Replaces the copy with a fresh copy of length bytes from source; returns it.
unsigned char* SetBuffer(unsigned char*& buffer, const unsigned char* source, unsigned short length);

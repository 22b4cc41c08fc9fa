#include "buskit/DescriptorBuffer.h"

#include <cstring>

void ReleaseBuffer(unsigned char*& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}

unsigned char* SetBuffer(unsigned char*& buffer, const unsigned char* source, unsigned short length)
{
    // Copy before freeing, so a source inside the old copy stays readable.
    auto* copy = new unsigned char[length];
    if (length != 0)
        std::memcpy(copy, source, length);
    delete[] buffer;
    buffer = copy;
    return buffer;
}

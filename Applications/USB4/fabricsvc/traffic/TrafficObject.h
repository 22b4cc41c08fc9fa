#pragma once
// ITrafficObject: everything that travels on the host interface's rings owns
// a byte image of itself exactly as it lies in memory on the wire or in the
// ring. Descriptors, route strings and packets derive from it.

#include "fabricsvc/packets/PacketTypes.h"
#include "groundwork/SafeString.h"

class ITrafficObject
{
public:
    virtual ~ITrafficObject() = default;

    // Loads the image from length bytes; with reverseDwords every complete dword is byte-reversed.
    virtual void SetBuffer(void const* data, unsigned int length, bool reverseDwords) = 0;
    // Copies ObjectLength() bytes of the image to destination.
    virtual void ToBuffer(void* destination) const = 0;
    virtual EUSB4TrafficObjectType Type() const = 0;
    virtual CSafeString ToString() const = 0;
    virtual unsigned int ObjectLength() const = 0;
    virtual void const* ObjectBuffer() const = 0;
    // The 32-bit word at a word index of the image; an index outside the image throws.
    virtual unsigned int GetBuffer(unsigned long index) const = 0;
    virtual void UpdateBuffer(unsigned int value, unsigned long index) = 0;

    // Copies length bytes, then reverses the bytes of every complete dword of the
    // destination; a remainder of one to three bytes stays as copied.
    static void* MemCpyDwordRev(void* destination, void const* source, unsigned long length);

protected:
    ITrafficObject() = default;
    ITrafficObject(ITrafficObject const&) = default;
    ITrafficObject& operator=(ITrafficObject const&) = default;
};

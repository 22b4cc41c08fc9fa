#pragma once
// TrafficGenerator: turns bytes or settings into traffic objects and pairs.
// Every object it returns is new and owned by the caller; null means nothing
// was built.

#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/traffic/RingID.h"
#include "fabricsvc/traffic/TrafficObject.h"
#include "fabricsvc/traffic/TrafficPair.h"

#include <memory>

class TrafficParameters;

class TrafficGenerator
{
public:
    TrafficGenerator() = delete;

    // The object of that kind from its byte-buffer constructor; null for kinds 9, 12 and above 13.
    static std::unique_ptr<ITrafficObject> Generate(EUSB4TrafficObjectType type, void const* bytes,
                                                    unsigned int length);
    // A transmit pair for direction 0, a receive pair for 1, null for any other direction.
    static std::unique_ptr<ITrafficPair> Generate(RingID ring, void const* descriptorBytes,
                                                  unsigned int descriptorLength, void const* packetBytes,
                                                  unsigned int packetLength);
    static std::unique_ptr<ITrafficPair> Generate(RingID ring, BufferedTrafficPair const& buffered);
    // The descriptor or packet the settings describe. With explicitCrc the control
    // packets carry a CRC field of 0.
    static std::unique_ptr<ITrafficObject> Generate(TrafficParameters const* parameters, bool explicitCrc);
    static std::unique_ptr<ITrafficPair> Generate(TrafficParameters const* descriptorParameters,
                                                  TrafficParameters const* packetParameters, bool explicitCrc);
};

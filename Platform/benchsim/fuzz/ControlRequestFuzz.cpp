// Frames on ring 0 come from the client under test: any bytes, with any PDF,
// must be dropped, answered or refused by the bench's routers, never crash
// it. The first byte gives the PDF; with its top bit set the frame's CRC is
// made to match, so that the decoder's later checks and the routers are
// reached as well as the CRC check. With bit 6 set the frame goes on data
// ring 1 instead, along whatever path entries earlier frames wrote.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "groundwork/ByteOrder.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Crc32c.h"
#include "benchsim/fabric/Fabric.h"

namespace {

//   [Host] 1 -> [Device 1] 3 -> [Device 2, TBT3]
//          3 -> [Device 3, version 2] DP IN 5
Bench& TheBench()
{
    static const std::unique_ptr<Bench> bench = BenchBuilder()
                                                    .host()
                                                    .device(0, 1)
                                                    .device(1, 3)
                                                    .tbt3()
                                                    .device(0, 3)
                                                    .version(2)
                                                    .withDpIn(5)
                                                    .buildUnique();
    return *bench;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    Bench& bench = TheBench();
    hostif::TransmitFrame frame;
    frame.ring = (data[0] & 0x40) != 0 ? 1 : 0;
    frame.eofPdf = data[0] & 0x0F;
    frame.bytes.assign(data + 1, data + size);
    if ((data[0] & 0x80) != 0 && frame.bytes.size() >= 8 && frame.bytes.size() % 4 == 0) {
        const std::size_t covered = frame.bytes.size() - 4;
        byteorder::PutBe(frame.bytes.data() + covered, fabric::Crc32c(std::span(frame.bytes).first(covered)));
    }
    (void)fabric::DecodeHostFrame(frame.bytes, frame.eofPdf);
    bench.find<fabric::Fabric>()->transmitted(frame);
    bench.events().clear();
    return 0;
}

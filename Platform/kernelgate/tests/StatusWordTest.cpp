#include "internal/StatusWord.h"
#include "kernelgate/KernelGate.h"

#include <gtest/gtest.h>

namespace {

using kernelgate::CompletionStatusWord;

TEST(StatusWord, CompletionCodesBecomeTheDriversConditionByte)
{
    struct Row {
        const char* name;
        std::uint8_t code;
        std::uint32_t word;
    };
    const Row rows[] = {
        {"success keeps the byte count", bench_xhci::Success, 0x00000012},
        {"short packet is a warning", bench_xhci::ShortPacket, 0x02000012},
        {"stall", bench_xhci::StallError, 0x40000012},
        {"babble", bench_xhci::BabbleDetected, 0x10000012},
        {"data buffer error", bench_xhci::DataBufferError, 0x20000012},
        {"transaction error", bench_xhci::UsbTransactionError, 0x08000012},
        {"missed service", bench_xhci::MissedServiceError, 0x04000012},
        {"no resources", bench_xhci::ResourceError, 0xFE000012},
        {"anything else failed", bench_xhci::Stopped, 0xFB000012},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CompletionStatusWord(row.code, 0x12), row.word) << row.name;
}

TEST(DriverHandles, WithoutABenchThereIsNoInstance)
{
    CDriverHandles handles(CKernelGate::Guid, true);
    EXPECT_EQ(handles.GetNoOfControllers(), 0u);
    CKernelGate gate(&handles);
    EXPECT_TRUE(gate.InitCompleted());
    EXPECT_FALSE(gate.SelectHostController(0));
    std::uint32_t version = 0;
    EXPECT_TRUE(gate.GetDriverVersion(version));
    EXPECT_EQ(version, 0x0100050Fu);
}

TEST(DriverHandles, AnotherInterfaceHasNoInstances)
{
    CDriverHandles handles(ZelUuid{}, true);
    EXPECT_EQ(handles.GetNoOfControllers(), 0u);
}

} // namespace

#pragma once
// The fixture of the logical-layer tests (chapter 4): a Tests fixture that
// also names the chapter's recording-options files on the analyzer computer.
#include "fabrictests/core/Tests.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/SafeString.h"

#include <cstdint>
#include <memory>

class CVendorInfoFile;

class LogicalLayer : public Tests
{
public:
    // Also sets the statics below and Tests::ANALYZER_REC_OPTIONS_FILE.
    LogicalLayer(SETUP_TYPE setupType, CVendorInfoFile* vif, std::uint64_t componentIndex);
    ~LogicalLayer() override;

    static CSafeString LOGICAL_LAYER_SKEW_REC_FILE;
    static CSafeString LOGICAL_LAYER_SNAPSHOT_REC_FILE;
    static CSafeString LOGICAL_LAYER_SIDEBAND_REC_FILE;
};

// Bold black on white: the chapter's part and section headings.
const CFormatInfo& LogicalLayerHeadingFormat();

// The fixture of the chapter's exerciser tests, for their frame.
std::unique_ptr<Tests> MakeLogicalLayer(SETUP_TYPE setupType, CVendorInfoFile* vif, std::uint64_t componentIndex);

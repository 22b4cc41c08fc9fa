#include "fabrictests/logical/LogicalLayer.h"

#include "conformkit/log/LogFormats.h"

CSafeString LogicalLayer::LOGICAL_LAYER_SKEW_REC_FILE("LogicalLayerSkew.rec");
CSafeString LogicalLayer::LOGICAL_LAYER_SNAPSHOT_REC_FILE("LogicalLayerSnapshot.rec");
CSafeString LogicalLayer::LOGICAL_LAYER_SIDEBAND_REC_FILE("LogicalLayerSideband.rec");

LogicalLayer::LogicalLayer(SETUP_TYPE setupType, CVendorInfoFile* vif, std::uint64_t componentIndex)
    : Tests(setupType, vif, componentIndex)
{
    LOGICAL_LAYER_SKEW_REC_FILE = "LogicalLayerSkew.rec";
    LOGICAL_LAYER_SNAPSHOT_REC_FILE = "LogicalLayerSnapshot.rec";
    LOGICAL_LAYER_SIDEBAND_REC_FILE = "LogicalLayerSideband.rec";
    ANALYZER_REC_OPTIONS_FILE = "LogicalLayer.rec";
}

LogicalLayer::~LogicalLayer() = default;

std::unique_ptr<Tests> MakeLogicalLayer(SETUP_TYPE setupType, CVendorInfoFile* vif, std::uint64_t componentIndex)
{
    return std::make_unique<LogicalLayer>(setupType, vif, componentIndex);
}

const CFormatInfo& LogicalLayerHeadingFormat()
{
    static const CFormatInfo format = MakeFormat({ZelColor{0, 0, 0, 255}, kWhite, kBoldFontWeight, false, true, true});
    return format;
}

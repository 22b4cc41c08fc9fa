#include "fabricsvc/traffic/TrafficParameters.h"

// Destructors out of line, so each record's virtual table lives in this library.
TrafficParameters::~TrafficParameters() = default;
DescriptorParameters::~DescriptorParameters() = default;
TransmitDescriptorParameters::~TransmitDescriptorParameters() = default;
ReceiveDescriptorParameters::~ReceiveDescriptorParameters() = default;
ControlPacketParameters::~ControlPacketParameters() = default;
ControlPacketReadWriteParameters::~ControlPacketReadWriteParameters() = default;
ReadRequestParameters::~ReadRequestParameters() = default;
WriteResponseParameters::~WriteResponseParameters() = default;
ControlPacketReadWriteDataParameters::~ControlPacketReadWriteDataParameters() = default;
ReadResponseParameters::~ReadResponseParameters() = default;
WriteRequestParameters::~WriteRequestParameters() = default;
HotPlugEventParameters::~HotPlugEventParameters() = default;
NotificationPacketParameters::~NotificationPacketParameters() = default;
NotificationAcknowledgementPacketParameters::~NotificationAcknowledgementPacketParameters() = default;
EnhancedNotificationAcknowledgementPacketParameters::~EnhancedNotificationAcknowledgementPacketParameters() = default;
DataPacketParameters::~DataPacketParameters() = default;

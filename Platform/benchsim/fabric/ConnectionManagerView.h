#pragma once
// What a TBT3-compatible device router shows its connection manager. The CM
// USB4 Version the connection manager writes into ROUTER_CS_4 (0 from a TBT3
// connection manager, and at reset) tells it which: a TBT3 one sees only what
// a TBT3 router has (at most two USB4 ports, one PCIe upstream and one PCIe
// downstream adapter, the DP adapters), a USB4 one every adapter. The others
// answer ERR_ADDR.

class FaultSwitch;

namespace fabric {

class Adapter;
class Router;

extern const FaultSwitch kTbt3Lane1Hidden;
extern const FaultSwitch kTbt3AllPcieExposed;
extern const FaultSwitch kUsb4CmTbt3ViewKept;

bool ShownToConnectionManager(const Router& router, const Adapter& adapter);

} // namespace fabric

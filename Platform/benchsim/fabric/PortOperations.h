#pragma once
// Port operations: what a router's port or a re-timer does when its Opcode
// sideband register is written ("LSEN", "RDCP", "ENUM"), leaving 0 in the
// Opcode register when it succeeded, "ERR " when it could not complete and
// "!CMD" when it does not know the operation (OperationValues.h says which
// end runs which).

namespace fabric {

class SidebandEndpoint;

// `refused`: the endpoint's router blocks sideband port operations that reach
// it over the link, and this one did.
void RunPortOperation(SidebandEndpoint& endpoint, bool refused);

} // namespace fabric

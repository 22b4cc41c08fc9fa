#pragma once
// Fills the fixture's 35 DP compliance test-number lists from their constant tables.
class DPTunneling;

void BuildCtsLists(DPTunneling& fixture);

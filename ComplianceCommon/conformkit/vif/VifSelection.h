#pragma once
// Gives a test suite its vendor information file and takes it away again, for
// test libraries whose suite initialisation and clean-up use them.

extern "C" {

// Asks the operator for a VIF, reads the copy kept beside the report and stores it
// as the test suite's VIF; false (and an abort line) when it is not a valid VIF.
// Throws when there is no suite report or nothing was chosen.
bool InitializeVifInTestSuite();

// Deletes the test suite's VIF; always true.
bool CleanupVifInTestSuite();
}

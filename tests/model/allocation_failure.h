#pragma once

// The allocations through operator new still to go before one fails as if
// memory had run out; -1 while none is to fail. A test that links
// allocation_failure.cpp has its operator new count them.
extern int allocationsBeforeFailure;

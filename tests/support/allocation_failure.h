#pragma once

// The allocations through operator new on this thread still to go before one
// fails as if memory had run out; -1 while none is to fail. Per thread, so that
// a thread of Qt's or of the code under test takes no failure meant for the
// test's own. A test that links allocation_failure.cpp has its operator new
// count them.
extern thread_local int allocationsBeforeFailure;

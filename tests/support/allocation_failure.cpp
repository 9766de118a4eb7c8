/*
 * Replaces the global operator new and delete with malloc and free, so that a test can make a
 * chosen allocation throw.
 */
#include "allocation_failure.h"

#include <cstdlib>
#include <new>

thread_local int allocationsBeforeFailure = -1;

void *operator new(std::size_t size)
{
    if (allocationsBeforeFailure == 0) {
        // Disarmed before the throw, so one request fails: from 2, two succeed and the third
        // throws.
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0)
        --allocationsBeforeFailure;
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

/*
 * Keeps one process-wide count of queued text bytes. The compare-exchange loop keeps concurrent
 * callers from taking the count past kMaxQueuedTextOfAllObjects.
 */
#include "object/bobject_queued_text.h"

#include <atomic>

#include "base/bconstants.h"
#include "base/bscript_values.h"

namespace VadiZov {

namespace {

// Objects queue from the host thread and from their core threads.
std::atomic<size_t> s_queuedText{0};

} // namespace

bool admitQueuedText(const char* member, size_t bytes)
{
    size_t held = s_queuedText.load(std::memory_order_relaxed);
    do {
        if (!roomForBytes(member, held, bytes, kMaxQueuedTextOfAllObjects, "text queued by all objects"))
            return false;
    } while (!s_queuedText.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
}

void releaseQueuedText(size_t bytes) { s_queuedText.fetch_sub(bytes, std::memory_order_relaxed); }

size_t queuedTextOfAllObjects() { return s_queuedText.load(std::memory_order_relaxed); }

} // namespace VadiZov

// The text every object holds queued for its script or for the host (Lua commands, JavaScript,
// the names of one-shot sounds) counts against one limit besides each queue's own: a script can
// make many objects, and one outside the engine's slots never sends its queues, so per-object
// limits alone would multiply.
#pragma once

#include <cstddef>

namespace VadiZov {

// Takes `bytes` more into the count when they fit, else logs "*** <member>: no room for more
// than N bytes of text queued by all objects, refused" and gives false.
bool admitQueuedText(const char* member, size_t bytes);
// Gives back what a queue no longer holds (sent, run or freed with its object).
void releaseQueuedText(size_t bytes);
// What all objects hold queued now.
size_t queuedTextOfAllObjects();

} // namespace VadiZov

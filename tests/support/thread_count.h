// The threads of this process now, counted in /proc: a test that ends its threads can see that
// none is left.
#pragma once

#include <dirent.h>

#include <chrono>
#include <thread>

namespace VadiZov::testing {

inline int threadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return count;
}

// The thread count once it has fallen to atMost, or the count after about two seconds: a joined
// thread can stay listed for a moment after its join returns.
inline int threadCountSettledTo(int atMost)
{
    int count = threadCount();
    for (int look = 0; look < 200 && count > atMost; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = threadCount();
    }
    return count;
}

} // namespace VadiZov::testing

// The threads of this process now, counted in /proc: a test that ends its threads can see that
// none is left.
#pragma once

#include <dirent.h>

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

} // namespace VadiZov::testing

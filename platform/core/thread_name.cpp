/*
 * Copies the name into a zeroed buffer, so a cut name stays terminated.
 */
#include "platform/core/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace plat::core {

void nameThisThread(const char* name) {
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

}  // namespace plat::core

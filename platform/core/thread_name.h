#pragma once
// Names the calling thread as the system's tools show it (top -H, pidstat -t, /proc/<pid>/task):
// at most 15 characters, longer names are cut.
namespace plat::core {

void nameThisThread(const char* name);

}  // namespace plat::core

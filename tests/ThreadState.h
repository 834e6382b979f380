#pragma once

// Whether a thread of this process is asleep (blocked on a lock, a condition variable or I/O), as
// the kernel reports it. Race tests use it to line calls up behind a busy resource before they
// change the world under them ("queued behind a waiting request"):
//
//   std::atomic<pid_t> caller{0};
//   auto call = watchdog.run([&]() { caller = testsupport::currentThreadId(); return work(); });
//   ASSERT_TRUE(watchdog.waitUntil([&]() { return testsupport::isAsleep(caller); }));
//
// A thread may also sleep for a moment elsewhere (an allocator lock); a test built on this then
// runs a weaker round, never a wrong one, so its assertions must hold either way. threadCount()
// tells whether an operation left a thread behind.

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <fstream>
#include <string>

namespace testsupport {

// Threads of this process, from /proc.
inline std::size_t threadCount() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// False for 0 (not known yet) and for a thread that has ended.
inline bool isAsleep(pid_t thread) {
  if (thread == 0) return false;
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // "tid (name) S ...": the name may hold blanks and parentheses, the state follows the last ')'.
  const std::string::size_type close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  const char state = text[close + 2];
  return state == 'S' || state == 'D';
}

inline bool isAsleep(const std::atomic<pid_t>& thread) { return isAsleep(thread.load()); }

}  // namespace testsupport

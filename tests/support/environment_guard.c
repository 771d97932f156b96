// Loaded into the program under test (LD_PRELOAD): a setenv, putenv or unsetenv that changes
// the environment aborts the process once it has a second thread. glibc may move the
// environment array on a change and free the old one while another thread's getenv still
// reads it, so a program may change its environment only while it runs alone. A call that
// changes nothing (a name set to the value it has, Qt WebEngine's own start sets one so)
// leaves the array alone and passes. The message on stderr names the call and the stack.
// Only the program named by TAVELO_ENVIRONMENT_GUARD_PROGRAM is guarded; the processes it
// starts (the web engine's helpers, an opener) inherit the preload and run unguarded.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int guarded;

__attribute__((constructor)) static void decide(void) {
  const char* program = getenv("TAVELO_ENVIRONMENT_GUARD_PROGRAM");
  char exe[PATH_MAX];
  char wanted[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (!program || length <= 0 || !realpath(program, wanted)) return;
  exe[length] = '\0';
  guarded = strcmp(exe, wanted) == 0;
}

// The "Threads:" figure of /proc/self/status; 0 when it cannot be read.
static long threads_now(void) {
  char status[4096];
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t length = read(fd, status, sizeof status - 1);
  close(fd);
  if (length <= 0) return 0;
  status[length] = '\0';
  const char* line = strstr(status, "\nThreads:");
  return line ? strtol(line + strlen("\nThreads:"), NULL, 10) : 0;
}

// A thread that was joined a moment ago may still be listed until the kernel has reaped it;
// one that goes on running stays listed, so a short wait tells the two apart.
static long threads_settled(void) {
  long threads = threads_now();
  for (int round = 0; threads > 1 && round < 100; ++round) {
    const struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, NULL);
    threads = threads_now();
  }
  return threads;
}

// Whether setting `name` (its first `length` bytes) to `value` changes the environment.
static int changes(const char* name, size_t length, const char* value, int overwrite) {
  char key[256];
  if (length >= sizeof key) return 1;
  memcpy(key, name, length);
  key[length] = '\0';
  const char* now = getenv(key);
  if (!now) return value != NULL;
  return value ? overwrite && strcmp(now, value) != 0 : 1;
}

static void check(const char* call, const char* name, int changing) {
  if (!guarded || !changing) return;
  const long threads = threads_settled();
  if (threads <= 1) return;
  char line[512];
  const int length = snprintf(line, sizeof line,
                              "environment guard: %s(\"%.200s\") with %ld threads running\n", call,
                              name ? name : "", threads);
  if (length > 0) (void)!write(STDERR_FILENO, line, (size_t)length);
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  abort();
}

int setenv(const char* name, const char* value, int overwrite) {
  static int (*real)(const char*, const char*, int);
  if (!real) real = (int (*)(const char*, const char*, int))dlsym(RTLD_NEXT, "setenv");
  check("setenv", name, name && changes(name, strlen(name), value, overwrite));
  return real(name, value, overwrite);
}

int putenv(char* assignment) {
  static int (*real)(char*);
  if (!real) real = (int (*)(char*))dlsym(RTLD_NEXT, "putenv");
  const char* equals = strchr(assignment, '=');
  check("putenv", assignment,
        equals ? changes(assignment, (size_t)(equals - assignment), equals + 1, 1)
               : changes(assignment, strlen(assignment), NULL, 1));
  return real(assignment);
}

int unsetenv(const char* name) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unsetenv");
  check("unsetenv", name, changes(name, strlen(name), NULL, 1));
  return real(name);
}

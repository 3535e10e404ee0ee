// The POSIX calls the Linux platform makes (linux/files.cpp, linux/console.cpp,
// linux/signals.cpp). Linux takes them from its own headers. Any other compiler gets the
// declarations of just those calls, types and constants, so that the platform's files
// build with every compiler of the project's C++ subset (Open Watcom's 16-bit one checks
// them, as it does the Windows files); such a build is never linked.
#ifndef KAMBIO_LINUX_SYSTEM_H
#define KAMBIO_LINUX_SYSTEM_H

#if defined(__linux__)

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#else

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#if !defined(__WATCOMC__)
typedef long ssize_t;   // Open Watcom's C library has its own
#endif
typedef long off_t;
typedef unsigned int tcflag_t;
typedef int sig_atomic_t;
typedef unsigned long sigset_t;

#ifndef ENOSPC
#define ENOSPC 28
#endif
#ifndef EDQUOT
#define EDQUOT 122
#endif
#ifndef ENOTDIR
#define ENOTDIR 20
#endif
#ifndef EWOULDBLOCK
#define EWOULDBLOCK 11
#endif

const int O_RDONLY = 0, O_WRONLY = 1, O_CREAT = 0100, O_EXCL = 0200, O_TRUNC = 01000, O_DIRECTORY = 0200000,
          O_NOFOLLOW = 0400000, O_CLOEXEC = 02000000;
const int LOCK_EX = 2, LOCK_NB = 4;
const int POLLIN = 1;
const int TCSANOW = 0, ICANON = 2, ECHO = 010, VTIME = 5, VMIN = 6;
const unsigned long TIOCGWINSZ = 0x5413;
const int SIGHUP = 1, SIGINT = 2, SIGTERM = 15;

struct dirent {
    char d_name[256];
};
struct DIR;
struct stat {
    unsigned int st_mode;
};
inline bool S_ISDIR(unsigned int mode)
{
    return (mode & 0170000) == 0040000;
}
struct timespec {
    long tv_sec;
    long tv_nsec;
};
struct pollfd {
    int fd;
    short events;
    short revents;
};
struct winsize {
    unsigned short ws_row;
    unsigned short ws_col;
};
struct termios {
    tcflag_t c_lflag;
    unsigned char c_cc[32];
};
typedef void (*SignalHandler)(int which);
#define SIG_DFL (reinterpret_cast<SignalHandler>(0))
#define SIG_IGN (reinterpret_cast<SignalHandler>(1))
struct sigaction {
    SignalHandler sa_handler;
    sigset_t sa_mask;
};

int open(const char* path, int flags, ...);
int close(int fd);
off_t lseek(int fd, off_t offset, int whence);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);
int fsync(int fd);
int unlink(const char* path);
int chmod(const char* path, unsigned int mode);
int stat(const char* path, struct stat* status);
int lstat(const char* path, struct stat* status);
ssize_t readlink(const char* path, char* target, size_t room);
char* getcwd(char* path, size_t room);
int flock(int fd, int operation);
int nanosleep(const struct timespec* wait, struct timespec* left);
int isatty(int fd);
int ioctl(int fd, unsigned long request, ...);
int poll(struct pollfd* fds, unsigned long count, int timeout);
int tcgetattr(int fd, struct termios* modes);
int tcsetattr(int fd, int when, const struct termios* modes);
int sigaction(int which, const struct sigaction* action, struct sigaction* before);
int sigfillset(sigset_t* set);
int raise(int which);
int strcasecmp(const char* a, const char* b);
DIR* opendir(const char* path);
struct dirent* readdir(DIR* listing);
int closedir(DIR* listing);

#endif

#endif

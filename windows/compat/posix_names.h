// Forced into every C++ source of the Windows build. The engine and the tools open, rename
// and remove files by names in UTF-8 through the C and POSIX calls; the C library of Windows
// reads such names in the system's code page. Here those calls go to functions of our own
// (posix_names.cpp) that turn the UTF-8 name into UTF-16 and use the wide API, open every
// file in binary mode (the bytes exactly as stored, as on Linux) and not inherited by
// child processes, replace an existing target when renaming, and make private temporary
// folders and files. The few POSIX names the C library lacks are given their Windows
// meaning.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __cplusplus
// The standard library's own members and functions of these names (filebuf::open,
// std::remove, list::remove, filesystem::rename...) are declared and defined before the
// names are taken over below.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <forward_list>
#include <fstream>
#include <list>
extern "C" {
#endif

int win_open(const char* name, int flags, ...);
FILE* win_fopen(const char* name, const char* mode);
int win_rename(const char* from, const char* to);
int win_remove(const char* name);
int win_unlink(const char* name);
int win_chdir(const char* name);
int win_access(const char* name, int mode);
char* win_mkdtemp(char* pattern);
ssize_t win_pread(int fd, void* buffer, size_t size, off_t at);
ssize_t win_pwrite(int fd, const void* data, size_t size, off_t at);
int win_mkstemp(char* pattern);
int win_mkstemps(char* pattern, int suffix_length);
int win_fcntl(int fd, int command, ...);
int win_kill(int pid, int sig);
int win_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);

#ifdef __cplusplus
}
namespace std {
using ::win_fopen;
using ::win_remove;
using ::win_rename;
}  // namespace std
#endif

#define open win_open
#define fopen win_fopen
#define rename win_rename
#define remove win_remove
#define unlink win_unlink
#define chdir win_chdir
#define access win_access
#define mkdtemp win_mkdtemp
#define mkstemp win_mkstemp
#define mkstemps win_mkstemps
#define fcntl win_fcntl
#define kill win_kill
#define renameat2 win_renameat2
#define pread win_pread
#define pwrite win_pwrite

// Not inherited by processes we start: what close-on-exec keeps from a child on Linux.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
// Windows has no broken-pipe signal (a write to a closed pipe fails): setting it off is
// refused by the C library and changes nothing.
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
// Nor a bus error: only named in messages.
#ifndef SIGBUS
#define SIGBUS 7
#endif
// No sockets, links or terminals among files here; descriptors have no flags to change
// (they never wait), permissions are Windows' own.
#define S_ISSOCK(m) 0
#define S_ISLNK(m) 0
#define lstat(name, record) stat(name, record)
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define F_GETFL 3
#define F_SETFL 4
#define AT_FDCWD (-100)
#define RENAME_NOREPLACE 1u
static inline int fchmod(int, int) { return 0; }
static inline ssize_t readlink(const char*, char*, size_t) {
    errno = EINVAL;
    return -1;
}
// No signals but the C library's few: a handler for another (the terminal's resizing) is
// accepted and never called.
#ifndef SA_RESTART
struct sigaction {
    void (*sa_handler)(int);
    unsigned sa_mask;
    int sa_flags;
};
#define SA_RESTART 0x10000000
#define SIGWINCH 28
static inline int sigemptyset(unsigned* set) {
    *set = 0;
    return 0;
}
static inline int sigaddset(unsigned*, int) { return 0; }
static inline int sigaction(int, const struct sigaction*, struct sigaction*) { return 0; }
#endif
#ifndef X_OK
#define X_OK 0
#endif

// Forced into every C++ source of the Windows build. The engine and the tools open, rename
// and remove files by names in UTF-8 through the C and POSIX calls; the C library of Windows
// reads such names in the system's code page. Here those calls go to functions of our own
// (posix_names.cpp) that turn the UTF-8 name into UTF-16 and use the wide API, open every
// file in binary mode (the bytes exactly as stored, as on Linux) and not inherited by
// child processes, replace an existing target when renaming, and make private temporary
// folders and files. The few POSIX names the C library lacks are given their Windows
// meaning.
#pragma once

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
#ifndef X_OK
#define X_OK 0
#endif

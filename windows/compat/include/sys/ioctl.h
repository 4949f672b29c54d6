// The one terminal question the tools ask through ioctl, the console's width, answered by
// the console API (posix_names.cpp).
#pragma once

struct winsize {
    unsigned short ws_row, ws_col, ws_xpixel, ws_ypixel;
};
#define TIOCGWINSZ 0x5413

#ifdef __cplusplus
extern "C" {
#endif
int win_ioctl(int fd, unsigned long request, struct winsize* size);
#ifdef __cplusplus
}
#endif
#define ioctl win_ioctl

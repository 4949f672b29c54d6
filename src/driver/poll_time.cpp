// Times of the show as the tools write them, in a unit of its own: a program that writes a
// time needs nothing else of the song's course (nor the kit it follows the song with).
#include <cinttypes>
#include <cstdio>

#include "driver/play_order.h"

std::string poll_time(int64_t polls, int rate) {
    const int64_t hundredths = polls * 100 / rate;
    char text[40];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%02" PRId64, hundredths / 6000, hundredths / 100 % 60,
                  hundredths % 100);
    return text;
}

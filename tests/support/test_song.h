// A short, fast song for whole runs of the show: `orders` positions of one pattern.
#pragma once

#include "xm_writer.h"

// One pattern of `rows` rows played at `speed` ticks a row and `bpm`, repeated for `orders`
// positions; a note every four rows and a border blink (W, value 0x42) every eight.
xm::module test_song(int orders = 26, int rows = 40, int speed = 1, int bpm = 250);

// The base `display`: every operation only reports, in the status word, that it is not
// supported, and returns its neutral value.
#include "display/display.h"

display::display() = default;

// The base close only resets the status word; the screen mode is left alone.
display::~display() {
    if (status_ != 0) display::close();
}

void display::open(int32_t, int32_t) { status_ = -2; }
void display::close() { status_ = 0; }
void display::reserved() { status_ = -2; }
void display::triangle(vertex*, const texture*, int32_t, int32_t, int32_t) { status_ = -2; }

int32_t display::max_x() {
    status_ = -2;
    return -1;
}

int32_t display::max_y() {
    status_ = -2;
    return -1;
}

void display::show() { status_ = -2; }
void display::set_colour(int32_t, int32_t, int32_t, int32_t) { status_ = -2; }
int32_t display::aux() { return aux_; }
texture* display::load_texture(const char*, const char*) { return nullptr; }

// Headless keyboard back-end: a queue of scripted keys, and a key that starts waiting once
// a given number of frames has been presented.
#include <deque>

#include "platform/headless.h"
#include "platform/keyboard.h"

namespace headless {

namespace {

std::deque<int> keys_;
int waiting_from_frame_ = -1;

bool frame_key_waiting() {
    return waiting_from_frame_ >= 0 && frames_presented() >= waiting_from_frame_;
}

}  // namespace

void push_key(int code) { keys_.push_back(code); }
void set_key_waiting_from_frame(int frames) { waiting_from_frame_ = frames; }

void reset_keyboard() {
    keys_.clear();
    waiting_from_frame_ = -1;
}

}  // namespace headless

namespace platform {

bool key_waiting() { return !headless::keys_.empty() || headless::frame_key_waiting(); }

int read_key() {
    if (headless::keys_.empty()) return headless::end_of_input_key;
    int code = headless::keys_.front();
    headless::keys_.pop_front();
    return code;
}

}  // namespace platform

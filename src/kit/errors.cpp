// The kit's error messages, one per error number, and the error exit.
#include <cstdio>
#include <cstdlib>

#include "kit/kit.h"

namespace kit {

namespace {

// Indexed by error number. The numbers named in kit.h must stay where they are.
const char* const messages[error_count] = {
    "OK",                                        // 0
    "Undefined error",                           // 1
    "Out of memory",                             // 2
    "Memory block is damaged",                   // 3
    "Invalid memory block",                      // 4
    "Too many memory blocks",                    // 5
    "Unable to allocate audio buffer",           // 6
    "Unable to open file",                       // 7 err_open_file
    "Unable to read file",                       // 8
    "Unable to write file",                      // 9
    "Unable to seek in file",                    // 10
    "Unable to close file",                      // 11
    "Unexpected end of file",                    // 12
    "Invalid module file",                       // 13 err_bad_module
    "Unsupported module format",                 // 14
    "Invalid instrument in module",              // 15
    "Invalid sample in module",                  // 16
    "Invalid pattern in module",                 // 17
    "Too many channels in module",               // 18
    "Module has no positions",                   // 19
    "Sound device not found",                    // 20
    "Sound device is busy",                      // 21
    "Unable to start sound device",              // 22 err_device_start
    "Sound device not initialized",              // 23 err_no_device
    "Invalid sound device number",               // 24 err_bad_device
    "Unsupported output format",                 // 25
    "Unsupported sample rate",                   // 26
    "Sound output failed",                       // 27
    "Timer already running",                     // 28 err_timer_running
    "Timer not running",                         // 29
    "Invalid timer period",                      // 30 err_bad_period
    "Unable to measure display refresh",         // 31
    "Unable to start timer",                     // 32
    "Invalid play handle",                       // 33 err_bad_handle
    "Module is not playing",                     // 34
    "Module is already playing",                 // 35 err_already_playing
    "No free play handles",                      // 36
    "Invalid channel number",                    // 37
    "Invalid module",                            // 38 err_bad_module_handle
    "Invalid callback function",                 // 39
    "Sound system not initialized",              // 40
    "Sound system already initialized",          // 41
    "Invalid function argument",                 // 42 err_bad_argument
    "Operation not supported by this device",    // 43
};

}  // namespace

// Takes any int, so a caller can pass a result on unchecked. The text returned is a string
// literal: it lasts as long as the program and must not be freed.
const char* error_message(int error) {
    // Both ends are tested because the number is signed and indexes the table directly: 43 is the
    // last with a text, while -1 and 44 get this fallback. The table is sized by error_count, so
    // raising that without adding a string leaves a null entry which this test lets through.
    if (error < 0 || error >= error_count) return "Unknown error";
    return messages[error];
}

// Does not return, whatever the number: even 0 prints "OK" as the error and ends the process.
void error_exit(int error) {
    // The kit's own close, not the system call. It comes first so that the timer and the sound
    // output are shut down and the WAV file is finished while the kit's state still exists; exit
    // destroys that state, and with it the modules still loaded.
    close();
    // Standard output may be buffered, so text printed earlier could otherwise appear after the
    // error.
    std::fflush(stdout);
    std::fprintf(stderr, "MIDAS Error: %s\n", error_message(error));
    // Static objects are destroyed here, but the locals of the calling functions are not.
    std::exit(255);
}

}  // namespace kit

// `display`: the drawing target interface with its ten operations. The base class only
// reports, in its status word, that an operation is not supported; `vga` (display/vga.h)
// implements them for the 320 x 200 x 256-colour mode, all but `load_texture`: no display
// opens a file, so the show's texture blocks are made from their files' bytes where the
// driver reads them (make_texture, display/texture.h).
#pragma once

#include <cstdint>

#include "geometry/vector.h"
#include "display/texture.h"

class display {
public:
    display();
    virtual ~display();

    // Operations, in slot order.
    virtual void open(int32_t width, int32_t height);                 // 0
    virtual void close();                                              // 1
    // Slot 2, a spare operation with no caller: the base reports it unsupported, `vga`'s
    // does nothing.
    virtual void reserved();                                           // 2
    virtual void triangle(vertex* records, const texture* tex,
                          int32_t s0, int32_t s1, int32_t s2);         // 3
    virtual int32_t max_x();                                           // 4
    virtual int32_t max_y();                                           // 5
    virtual void show();                                               // 6
    virtual void set_colour(int32_t index, int32_t r, int32_t g, int32_t b);  // 7
    // Slot 8 returns the spare word `aux_`, shared by every display; nothing sets it.
    virtual int32_t aux();                                             // 8
    // Slot 9 makes no texture here (nullptr, the status kept); see above.
    virtual texture* load_texture(const char* image, const char* palette);   // 9

    int32_t status() const { return status_; }

protected:
    // 0 idle, 1 open, -1 size refused, -2 unsupported operation called.
    int32_t status_ = 0;
    // The spare word returned by `aux`; no operation sets it.
    int32_t aux_ = 0;
};

// What drives the substitute PC: a terminal, or a key script in the tests.
// The machine calls the front end when it needs keys, rings the bell, and at the service call
// after the front end asked for it (so a front end can refresh the display during long work).
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Called when the keyboard queue is empty and the program waits for a key. Shows the screen,
    // then returns once at least one key has been put into the queue (key_push).
    virtual void wait_for_keys() = 0;
    // The bell (character 7 on the console).
    virtual void bell() = 0;
    // Called at the next software interrupt after request_front_tick(); lets a front end repaint
    // during long work without a look at the clock on every call.
    virtual void tick() {}
    // Bytes the program wrote to its standard error (DOS handle 2), held back while the screen
    // is in use; a front end that shows no text drops them.
    virtual void standard_error(const uint8_t*, size_t) {}
    // The program has ended: give back the display (and show what standard error held).
    virtual void finish() {}
};

}  // namespace pc

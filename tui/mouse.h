// Clicks and the wheel. key_wait returns KEY_MOUSE only for a left press or a
// wheel step that the screen in the topmost window has claimed; every other
// mouse event is dropped where it arrives. So a routine that knows nothing of
// the mouse never sees one, and without mouse reports nothing changes at all.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/console.h"
#include "tui/screen.h"

// A screen's claim on the mouse: it holds while the claim lives and no window
// opened after it is up (a message box, a popup, help or another screen).
class mouse_claim {
public:
    // `takes` tells the events the screen acts on.
    explicit mouse_claim(std::function<bool(const mouse_event&)> takes);
    ~mouse_claim();
    mouse_claim(const mouse_claim&) = delete;
    mouse_claim& operator=(const mouse_claim&) = delete;

    bool takes(const mouse_event& e) const { return takes_(e); }
    int depth() const { return depth_; }
    unsigned serial() const { return serial_; }

private:
    std::function<bool(const mouse_event&)> takes_;
    int depth_;
    unsigned serial_;
    mouse_claim* below_;
};

// The event of the KEY_MOUSE key_wait has just returned.
const mouse_event& mouse_last();
// key_wait's test for an event that arrived: true when the topmost window's
// claim takes it. The second press of a double click whose first press went
// to another screen is dropped, so it cannot act on what the first opened.
bool mouse_taken(const mouse_event& e);
// True when the event is on a cell of the rectangle (corners included).
bool mouse_inside(const mouse_event& e, pos_t top_left, pos_t bottom_right);
// True for a left press (as opposed to a wheel step).
inline bool mouse_is_press(const mouse_event& e) { return e.kind == mouse_event::press; }

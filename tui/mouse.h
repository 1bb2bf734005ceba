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
    // `takes` tells the events the screen acts on. With `passes_on`, what it
    // does not take goes to the claim below it in the same window (a field's
    // own clicks, then its form's).
    explicit mouse_claim(std::function<bool(const mouse_event&)> takes, bool passes_on = false);
    ~mouse_claim();
    mouse_claim(const mouse_claim&) = delete;
    mouse_claim& operator=(const mouse_claim&) = delete;

    bool takes(const mouse_event& e) const { return takes_(e); }
    int depth() const { return depth_; }
    unsigned serial() const { return serial_; }
    // The claim made before this one (a form's, under its field's).
    const mouse_claim* below() const { return below_; }
    bool passes_on() const { return passes_on_; }

private:
    std::function<bool(const mouse_event&)> takes_;
    bool passes_on_;
    int depth_;
    unsigned serial_;
    mouse_claim* below_;
};

// The event of the KEY_MOUSE key_wait has just returned.
const mouse_event& mouse_last();
// key_wait's test for an event that arrived: true when the topmost window's
// claim takes it (or one below that it passes events on to). The second press of a double click whose first press went
// to another screen is dropped, so it cannot act on what the first opened.
bool mouse_taken(const mouse_event& e);
// True when the event is on a cell of the rectangle (corners included).
bool mouse_inside(const mouse_event& e, pos_t top_left, pos_t bottom_right);
// True for a left press (as opposed to a wheel step).
inline bool mouse_is_press(const mouse_event& e) { return e.kind == mouse_event::press; }

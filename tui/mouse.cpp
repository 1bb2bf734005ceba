/*
 * Decides which mouse events reach a screen. Live claims form a stack linked from top_claim, and
 * mouse_taken walks it from the newest down, accepting only left presses and wheel steps. The
 * claim that takes a press leaves its serial behind, to judge a following double click.
 */
#include "tui/mouse.h"

#include <utility>

#include "tui/window_depth.h"

static_assert(KEY_MOUSE == mouse_key_code, "the toolkit's mouse key is the console's");

namespace {

mouse_claim* top_claim = nullptr;
unsigned claims_made = 0;
unsigned last_press_serial = 0;  // the claim that took the last press

}  // namespace

mouse_claim::mouse_claim(std::function<bool(const mouse_event&)> takes, bool passes_on)
    : takes_(std::move(takes)),
      passes_on_(passes_on),
      depth_(win_open_count()),
      serial_(++claims_made),
      below_(top_claim) {
    top_claim = this;
}

// Claims must end in reverse order of their making, or top_claim is left pointing at a destroyed
// one.
mouse_claim::~mouse_claim() { top_claim = below_; }

const mouse_event& mouse_last() { return con().last_mouse(); }

bool mouse_taken(const mouse_event& e) {
    const bool left_press = e.kind == mouse_event::press && e.button == 0;
    const bool wheel = e.kind == mouse_event::wheel_up || e.kind == mouse_event::wheel_down;
    if (!left_press && !wheel) return false;
    // A claim made at depth 1 gets nothing while the depth is 2.
    for (const mouse_claim* c = top_claim; c && c->depth() == win_open_count(); c = c->below()) {
        if (!c->takes(e)) {
            if (c->passes_on()) continue;
            return false;
        }
        // Serials are compared, not addresses, since a new claim may reuse an old one's storage.
        if (left_press && e.double_click && last_press_serial != c->serial()) return false;
        if (left_press) last_press_serial = c->serial();
        return true;
    }
    return false;
}

bool mouse_inside(const mouse_event& e, pos_t top_left, pos_t bottom_right) {
    return e.row >= pos_row(top_left) && e.row <= pos_row(bottom_right) && e.col >= pos_col(top_left) &&
           e.col <= pos_col(bottom_right);
}

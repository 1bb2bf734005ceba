// The key wait every input routine goes through: it keeps the clock line, starts
// the screen saver after the idle limit and dispatches hot keys. Apart from the
// screen layer so that the clock and the saver, which draw windows, stay above it.
#include <cstdlib>

#include "platform/console.h"
#include "tui/mouse.h"
#include "tui/saver_clock.h"
#include "tui/screen.h"

std::uint16_t saver_idle_limit = 300;

namespace {

struct hotkey_rec {
    std::uint16_t key;
    hotkey_handler handler;
};

hotkey_rec** hotkeys = nullptr;
std::uint16_t hotkey_count = 0;
std::uint16_t hotkey_capacity = 0;

hotkey_handler hotkey_find(std::uint16_t key) {
    for (std::uint16_t i = 0; i < hotkey_count; ++i)
        if (hotkeys[i]->key == key) return hotkeys[i]->handler;
    return nullptr;
}

}  // namespace

namespace {
void (*first_task)() = nullptr;
}  // namespace

void key_wait_first(void (*task)()) { first_task = task; }

std::uint16_t key_wait(std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    if (void (*task)() = first_task) {
        first_task = nullptr;
        con().flush();  // the screen first
        task();
    }
    (void)key_shift_state();
    std::uint16_t idle = 0;
    std::uint32_t remembered = 0;
    for (;;) {
        while (key_peek()) {
            std::uint16_t key = key_get();
            if (key == KEY_MOUSE) {
                if (mouse_taken(con().last_mouse())) return key;
                continue;  // no screen here acts on it
            }
            hotkey_handler h = hotkey_find(key);
            if (!h || h(key, show_clock, clockline_pos, clockline_attr) != 0) return key;
        }
        if (saver_idle_limit != 0 && idle >= saver_idle_limit) {
            screen_saver();
            idle = 0;
        }
        std::uint32_t now = clock_packed_now();
        if (now != remembered) {
            remembered = now;
            ++idle;
            if (show_clock) draw_clock(clockline_pos, clockline_attr, now, key_shift_state());
        }
        if (show_clock) draw_clock_shift(clockline_pos, clockline_attr, key_shift_state());
        // Show what was drawn, then sleep until a key comes or the pass is over.
        con().flush();
        con().wait_input(50);
    }
}

// ---------------------------------------------------------------- hot keys

bool hotkey_take(std::uint16_t key, std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    hotkey_handler h = hotkey_find(key);
    return h && h(key, show_clock, clockline_pos, clockline_attr) == 0;
}

std::uint16_t hotkey_set(std::uint16_t key, hotkey_handler handler) {
    for (std::uint16_t i = 0; i < hotkey_count; ++i)
        if (hotkeys[i]->key == key) {
            hotkeys[i]->handler = handler;
            return 0;
        }
    if (hotkey_count == hotkey_capacity) {
        auto grown = static_cast<hotkey_rec**>(std::realloc(hotkeys, (hotkey_capacity + 5) * sizeof(hotkey_rec*)));
        if (!grown) {
            // The records stay allocated: the table never frees them.
            std::free(hotkeys);
            hotkeys = nullptr;
            hotkey_count = hotkey_capacity = 0;
            return 1;
        }
        hotkeys = grown;
        hotkey_capacity = static_cast<std::uint16_t>(hotkey_capacity + 5);
    }
    auto rec = static_cast<hotkey_rec*>(std::malloc(sizeof(hotkey_rec)));
    if (!rec) return 1;
    rec->key = key;
    rec->handler = handler;
    hotkeys[hotkey_count++] = rec;
    return 0;
}

void hotkey_reset() {
    for (std::uint16_t i = 0; i < hotkey_count; ++i) std::free(hotkeys[i]);
    std::free(hotkeys);
    hotkeys = nullptr;
    hotkey_count = hotkey_capacity = 0;
}

// A key no keyboard sends, for tests that script the editor's keys: where the
// script reaches it, the action the test set for that point runs, once (another
// program writing meanwhile, a record changed as a screen would change it).
// Each test file gives its own key, away from the others its fixtures take.
#pragma once

#include <cstdint>
#include <functional>

#include "tui/screen.h"

template <std::uint16_t Key>
struct script_action {
    static constexpr std::uint16_t key = Key;
    static inline std::function<void()> action;

    // Takes the key, with no action set.
    static void arm() {
        action = nullptr;
        hotkey_set(Key, run);
    }

private:
    static std::uint16_t run(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
        if (action) action();
        action = nullptr;
        return 0;  // consumed: the wait goes on
    }
};

// Key scripts for screen tests: a run of typed text and named keys in one list,
// e.g. keys({"abc", KEY_LEFT, "d", KEY_ENTER}).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/memory_console.h"

struct key_piece {
    key_piece(const char* s) : text(s) {}
    key_piece(std::uint16_t k) : key(k) {}
    key_piece(int k) : key(static_cast<std::uint16_t>(k)) {}
    std::string text;
    std::uint16_t key = 0;
};

inline std::vector<std::uint16_t> keys(std::initializer_list<key_piece> pieces) {
    std::vector<std::uint16_t> out;
    for (const key_piece& p : pieces) {
        if (p.text.empty()) out.push_back(p.key);
        for (unsigned char c : p.text) out.push_back(c);
    }
    return out;
}

inline void push_keys(memory_console& mc, const std::vector<std::uint16_t>& ks) {
    for (std::uint16_t k : ks) mc.push_key(k);
}

// Large blocks a program fills as soon as it has them (the user index, the
// area lists): the host backs them in one call instead of one page fault per
// page touched, which at start-up costs more than filling them.
#pragma once

#include <cstddef>

// A hint only: nothing changes when the host has no such call or refuses it.
void back_block_now(void* block, std::size_t size);

// kvadpk: packs one advertisement file. Entries whose date has come are marked
// deleted, every deleted entry is dropped, and the rest replace the file,
// written back to back with their links rebuilt.
#pragma once

// The whole program: returns the exit status (0 after a pack, 1 after the
// usage text or a fatal error).
int kvadpk_main(int argc, char** argv);

#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using keys = std::vector<std::uint16_t>;

// Decodes bytes that all arrived at t=0 (or one byte per millisecond), then
// lets the clock run past every timeout.
keys decode(const std::string& bytes, bool byte_by_byte = false, key_decoder_options o = {}) {
    key_decoder d(o);
    keys out;
    std::uint16_t k = 0;
    std::uint64_t t = 0;
    if (byte_by_byte) {
        for (char c : bytes) {
            d.feed(&c, 1, t);
            while (d.next(k, t)) out.push_back(k);
            ++t;
        }
    } else {
        d.feed(bytes.data(), bytes.size(), t);
    }
    while (d.next(k, t)) out.push_back(k);
    t += 10000;
    while (d.next(k, t)) out.push_back(k);
    EXPECT_FALSE(d.holding());
    return out;
}

struct key_case {
    const char* family;
    std::string bytes;
    keys expected;
};

const std::vector<key_case> terminal_cases = {
    // xterm and the VTE terminals (GNOME Terminal and friends)
    {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x148, 0x150, 0x14D, 0x14B}},
    {"xterm", "\x1bOA\x1bOB\x1bOC\x1bOD", {0x148, 0x150, 0x14D, 0x14B}},
    {"xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {0x147, 0x14F, 0x147, 0x14F}},
    {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x152, 0x153, 0x149, 0x151}},
    {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x13B, 0x13C, 0x13D, 0x13E}},
    {"xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[21~\x1b[23~\x1b[24~", {0x13F, 0x140, 0x141, 0x144, 0x185, 0x186}},
    {"xterm", "\x1b[Z", {0x10F}},
    {"xterm", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[5;5~", {0x173, 0x174, 0x175, 0x176, 0x184}},
    {"xterm", "\x1b[4;5~\x1b[1;5H\x1b[1;5A\x1b[1;5B", {0x175, 0x177, 0x18D, 0x191}},
    {"xterm", "\x1b[1;3A\x1b[1;3D\x1b[3;3~", {0x198, 0x19B, 0x1A3}},
    {"xterm", "\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[15;2~", {0x154, 0x15E, 0x168, 0x158}},
    {"xterm", "\x1b[1;2A\x1b[1;6D", {0x148, 0x173}},
    {"xterm modifyOtherKeys", "\x1b[27;3;120~\x1b[27;5;127~\x1b[27;5;99~\x1b[27;2;9~", {0x12D, 127, 3, 0x10F}},
    // Konsole, including the old form with the modifier right after ESC O
    {"konsole", "\x1bOH\x1bOF\x1bO2P\x1bO5D", {0x147, 0x14F, 0x154, 0x173}},
    // rxvt
    {"rxvt", "\x1b[7~\x1b[8~\x1b[11~\x1b[12~", {0x147, 0x14F, 0x13B, 0x13C}},
    {"rxvt", "\x1bOd\x1bOc\x1bOa\x1bOb", {0x173, 0x174, 0x18D, 0x191}},
    {"rxvt", "\x1b[8^\x1b[6^\x1b[5^\x1b[2^", {0x175, 0x176, 0x184, 0x192}},
    {"rxvt", "\x1b[d\x1b[c\x1b[a\x1b[2$", {0x14B, 0x14D, 0x148, 0x152}},
    {"rxvt", "\x1b[25~\x1b[34~\x1b[11^", {0x156, 0x15D, 0x15E}},
    {"rxvt", "\x1b\x1b[A\x1b\x1b[5~", {0x198, 0x199}},
    // PuTTY (ESC [n~ function keys)
    {"putty", "\x1b[11~\x1b[14~\x1b[1~\x1b[4~\x1b[15~", {0x13B, 0x13E, 0x147, 0x14F, 0x13F}},
    // tmux and screen
    {"tmux", "\x1b[1~\x1b[4~\x1b[1;5D\x1b[6;5~\x1b[5;5~\x1b[Z\x1bx", {0x147, 0x14F, 0x173, 0x176, 0x184, 0x10F, 0x12D}},
    {"screen", "\x1bOP\x1b[15~\x1b[17~\x1b[2~\x1b[3~", {0x13B, 0x13F, 0x140, 0x152, 0x153}},
    // the Linux console
    {"linux", "\x1b[[A\x1b[[B\x1b[[E\x1b[17~", {0x13B, 0x13C, 0x13F, 0x140}},
    {"linux", "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x147, 0x14F, 0x152, 0x153, 0x149, 0x151}},
    // the kitty keyboard protocol ("disambiguate")
    {"kitty", "\x1b[27u\x1b[120;3u\x1b[113;3u\x1b[99;3u", {27, 0x12D, 0x110, 0x12E}},
    {"kitty", "\x1b[P\x1b[13~\x1b[9;2u\x1b[127;5u\x1b[99;5u", {0x13B, 0x13D, 0x10F, 127, 3}},
    {"kitty", "\x1b[97;5:3u\x1b[97:65;2u\x1b[13;3u", {'A', 0x11C}},
    // Alt: Esc-prefixed (either case) and 8-bit meta; the rest of the PC table
    {"alt",
     "\x1bx\x1bX\x1bq\x1b"
     "c\x1b"
     "C",
     {0x12D, 0x12D, 0x110, 0x12E, 0x12E}},
    {"alt",
     "\x1b"
     "a\x1bz\x1bm\x1b"
     "1\x1b"
     "0\x1b-\x1b=",
     {0x11E, 0x12C, 0x132, 0x178, 0x181, 0x182, 0x183}},
    {"alt", "\x1b\x7f\x1b\r", {0x10E, 0x11C}},
    // control characters and plain text
    {"keys", "\r\t a~\x01\x1a", {13, 9, ' ', 'a', '~', 1, 26}},
    {"keys", std::string("\x00", 1), {0x103}},
    // UTF-8 text becomes PC characters; one the PC lacks, or has only as a
    // control code (the smiley 0x01), is a key nothing takes
    {"utf-8",
     "\xc3\xa9\xe2\x94\x80\xc3\x9f\xf0\x9f\x98\x80"
     "z\xe2\x98\xba\xe2\x8c\x82",
     {0x82, 0xC4, 0xE1, untypable_key_code, 'z', untypable_key_code, untypable_key_code}},
    // sequences that mean nothing here are swallowed whole
    {"unknown",
     "\x1b[?1;2c"
     "a\x1b[200~"
     "b\x1b[99X"
     "c\x1b[I\x1b[O"
     "d",
     {'a', 'b', 'c', 'd'}},
    {"unknown", "\x1b[1;5\x01", {1}},
    // an Esc in front of a sequence that carries its own modifier is a key of its own
    {"esc", "\x1b\x1b[1;5D", {27, 0x173}},
};

TEST(KeyDecoder, TerminalFamiliesDecodeWholeAndSplit) {
    for (const auto& c : terminal_cases) {
        EXPECT_EQ(decode(c.bytes), c.expected) << c.family << " whole: " << testing::PrintToString(c.bytes);
        EXPECT_EQ(decode(c.bytes, true), c.expected) << c.family << " split: " << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, BackspaceIsTheErase8AndTheOther127) {
    key_decoder_options del;  // erase is DEL, as on most terminals
    EXPECT_EQ(decode("\x7f\x08", false, del), (keys{8, 127}));
    key_decoder_options bs;
    bs.erase_byte = 0x08;
    EXPECT_EQ(decode("\x7f\x08", false, bs), (keys{127, 8}));
}

TEST(KeyDecoder, EightBitMeta) {
    key_decoder_options latin;
    latin.utf8 = false;
    EXPECT_EQ(decode("\xf8\xf1\xe3", false, latin), (keys{0x12D, 0x110, 0x12E}));
    // In UTF-8, a byte that cannot start a character is a meta key too.
    EXPECT_EQ(decode("\xf8", false, {}), (keys{0x12D}));
}

TEST(KeyDecoder, EightBitCharacterSetTypesPcCharacters) {
    key_decoder_options latin9;  // ISO 8859-15: Latin-1 with the euro sign at 0xA4
    latin9.utf8 = false;
    latin9.eight_bit_chars.assign(0x80, 0);
    for (char32_t b = 0xA0; b <= 0xFF; ++b) latin9.eight_bit_chars[b - 0x80] = b;
    latin9.eight_bit_chars[0xA4 - 0x80] = 0x20AC;
    // u umlaut, e acute, sharp s, the euro sign (not in the PC set), a C1 byte
    EXPECT_EQ(decode("\xfc\xe9\xdf\xa4\x85z", false, latin9),
              (keys{0x81, 0x82, 0xE1, untypable_key_code, untypable_key_code, 'z'}));
    // Alt still arrives as ESC and the letter.
    EXPECT_EQ(decode("\x1bx", false, latin9), (keys{0x12D}));
}

TEST(KeyDecoder, MouseReportsByEnvironment) {
    struct {
        const char *korvane_mouse, *sty, *tmux;
        bool linux_console, expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, true},
        {"0", nullptr, nullptr, false, false},
        {nullptr, "1234.pts-0.host", nullptr, false, false},  // GNU screen
        {nullptr, "1234.pts-0.host", "", false, false},
        {"1", "1234.pts-0.host", nullptr, false, true},                         // asked for under screen
        {nullptr, "1234.pts-0.host", "/tmp/tmux-0/default,99,0", false, true},  // tmux started inside screen
        {nullptr, "", nullptr, false, true},
        {"0", "1234.pts-0.host", "/tmp/tmux-0/default,99,0", false, false},
        {"1", nullptr, nullptr, true, false},  // the Linux console's mouse is gpm's
        {"yes", "1234.pts-0.host", nullptr, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mouse_reports_from_env(c.korvane_mouse, c.sty, c.tmux, c.linux_console), c.expected)
            << (c.korvane_mouse ? c.korvane_mouse : "-") << " " << (c.sty ? c.sty : "-") << " "
            << (c.tmux ? c.tmux : "-") << " " << c.linux_console;
}

TEST(KeyDecoder, LoneEscWaitsForTheDelay) {
    for (unsigned delay : {50u, 100u}) {
        key_decoder_options o;
        o.esc_delay_ms = delay;
        key_decoder d(o);
        std::uint16_t k = 0;
        d.feed("\x1b", 1, 1000);
        EXPECT_FALSE(d.next(k, 1000));
        EXPECT_EQ(d.wait_ms(1010), static_cast<int>(delay) - 10);
        EXPECT_FALSE(d.next(k, 1000 + delay - 1));
        ASSERT_TRUE(d.next(k, 1000 + delay));
        EXPECT_EQ(k, 27);
        EXPECT_EQ(d.wait_ms(1000 + delay), -1);
    }
}

TEST(KeyDecoder, TimingDecidesBetweenEscAndAlt) {
    key_decoder d;
    std::uint16_t k = 0;
    // A letter inside the delay: Alt with the letter.
    d.feed("\x1b", 1, 0);
    d.feed("x", 1, 30);
    ASSERT_TRUE(d.next(k, 30));
    EXPECT_EQ(k, 0x12D);
    EXPECT_EQ(d.last_shift(), shift_bits::alt);
    // The letter after the delay: Esc, then the letter.
    d.feed("\x1b", 1, 100);
    ASSERT_TRUE(d.next(k, 150));
    EXPECT_EQ(k, 27);
    d.feed("x", 1, 160);
    ASSERT_TRUE(d.next(k, 160));
    EXPECT_EQ(k, 'x');
    // ESC [ with nothing after it is Alt-[.
    d.feed("\x1b[", 2, 200);
    EXPECT_FALSE(d.next(k, 220));
    ASSERT_TRUE(d.next(k, 250));
    EXPECT_EQ(k, 0x11A);
    // A sequence cut in the middle waits longer than the Esc delay for its end.
    d.feed("\x1b[1;5", 5, 300);
    EXPECT_FALSE(d.next(k, 360));
    EXPECT_GT(d.wait_ms(360), 0);
    d.feed("D", 1, 370);
    ASSERT_TRUE(d.next(k, 370));
    EXPECT_EQ(k, 0x173);
    EXPECT_EQ(d.last_shift(), shift_bits::ctrl);
    // A UTF-8 character split across reads.
    d.feed("\xc3", 1, 400);
    EXPECT_FALSE(d.next(k, 410));
    d.feed("\xa9", 1, 420);
    ASSERT_TRUE(d.next(k, 420));
    EXPECT_EQ(k, 0x82);
}

TEST(KeyDecoder, EscapeDelayFromEnvironment) {
    struct {
        const char *escdelay, *ssh;
        unsigned expected;
    } cases[] = {
        {nullptr, nullptr, 50},
        {nullptr, "10.0.0.1 5022 10.0.0.2 22", 100},
        {"25", "10.0.0.1 5022 10.0.0.2 22", 25},
        {"0", nullptr, 0},
        {"abc", nullptr, 50},
        {"-5", "x", 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_delay_from_env(c.escdelay, c.ssh), c.expected) << (c.escdelay ? c.escdelay : "(unset)");
}

TEST(KeyDecoder, ModifiersHeldOnTheLinuxConsole) {
    EXPECT_EQ(key_with_shift(0x14B, shift_bits::ctrl), 0x173);
    EXPECT_EQ(key_with_shift(0x151, shift_bits::ctrl), 0x176);
    EXPECT_EQ(key_with_shift(0x13B, shift_bits::alt), 0x168);
    EXPECT_EQ(key_with_shift(0x148, shift_bits::left_shift), 0x148);
    EXPECT_EQ(key_with_shift(9, shift_bits::left_shift), 0x10F);
    EXPECT_EQ(key_with_shift('a', shift_bits::ctrl), 'a');
}

// What the decoder gives, as text: "k61" for a key, "press 0 4,9" for a mouse
// event (kind, button, row, column; "double" for a double click; "+S", "+A",
// "+C" for its modifiers).
std::string shown(const key_decoder& d, std::uint16_t k) {
    if (k != mouse_key_code) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "k%02X", static_cast<unsigned>(k));
        return buf;
    }
    const mouse_event& m = d.last_mouse();
    static const char* const kinds[] = {"press", "release", "up", "down"};
    std::string s = kinds[m.kind];
    if (m.kind <= mouse_event::release) s += " " + std::to_string(m.button);
    s += " " + std::to_string(m.row) + "," + std::to_string(m.col);
    if (m.double_click) s += " double";
    if (m.shift & shift_bits::left_shift) s += " +S";
    if (m.shift & shift_bits::alt) s += " +A";
    if (m.shift & shift_bits::ctrl) s += " +C";
    return s;
}

// Bytes fed at `step_ms` apart (0: all at once), the clock then run past every timeout.
std::vector<std::string> events(const std::string& bytes, bool byte_by_byte, unsigned step_ms = 1) {
    key_decoder d;
    std::vector<std::string> out;
    std::uint16_t k = 0;
    std::uint64_t t = 0;
    auto drain = [&] {
        while (d.next(k, t)) out.push_back(shown(d, k));
    };
    if (byte_by_byte) {
        for (char c : bytes) {
            d.feed(&c, 1, t);
            drain();
            t += step_ms;
        }
    } else {
        d.feed(bytes.data(), bytes.size(), t);
    }
    drain();
    t += 10000;
    drain();
    EXPECT_FALSE(d.holding());
    return out;
}

TEST(KeyDecoder, MouseReportsBecomeEventsAndKeysStayAsTheyWere) {
    struct mouse_case {
        const char* what;
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {"left press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", {"press 0 4,9", "release 0 4,9"}},
        {"middle and right",
         "\x1b[<1;1;1M\x1b[<2;80;25M\x1b[<2;80;25m",
         {"press 1 0,0", "press 2 24,79", "release 2 24,79"}},
        {"wheel", "\x1b[<64;3;7M\x1b[<65;3;7M", {"up 6,2", "down 6,2"}},
        {"modifiers", "\x1b[<4;2;2M\x1b[<8;3;2M\x1b[<16;4;2M", {"press 0 1,1 +S", "press 0 1,2 +A", "press 0 1,3 +C"}},
        {"past the screen", "\x1b[<0;300;100M", {"press 0 99,299"}},
        {"keys around a report", "a\x1b[<0;2;3Mb\x1b[A", {"k61", "press 0 2,1", "k62", "k148"}},
        // what the screen has no use for is swallowed whole
        {"motion", "\x1b[<32;5;5M\x1b[<35;5;5Mx", {"k78"}},
        {"sideways wheel, extra buttons", "\x1b[<66;5;5M\x1b[<67;5;5M\x1b[<128;5;5Mx", {"k78"}},
        {"wheel release", "\x1b[<64;5;5mx", {"k78"}},
        // malformed reports never turn into keys or events
        {"missing parameters", "\x1b[<0;5M\x1b[<0M\x1b[<Mx", {"k78"}},
        {"zero position", "\x1b[<0;0;5M\x1b[<0;5;0Mx", {"k78"}},
        {"too many parameters", "\x1b[<0;1;2;3Mx", {"k78"}},
        {"broken by a control byte", "\x1b[<0;5\r", {"k0D"}},
        {"cut short", "\x1b[<0;5;5", {}},
        // the old report: CSI M and three bytes of 32 + value
        {"old form", "\x1b[M !!\x1b[M#!!\x1b[M`*+", {"press 0 0,0", "release 0 0,0", "up 10,9"}},
        {"old form cut short", "\x1b[M !", {}},
        {"old form below the screen origin", "\x1b[M  !x", {"k78"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(events(c.bytes, false), c.expected) << c.what << " whole: " << testing::PrintToString(c.bytes);
        EXPECT_EQ(events(c.bytes, true), c.expected) << c.what << " split: " << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, TwoLeftPressesOnOneCellSoonAfterEachOtherAreADoubleClick) {
    const std::string click = "\x1b[<0;10;5M\x1b[<0;10;5m";
    struct timing_case {
        const char* what;
        std::string bytes;
        unsigned step_ms;  // between bytes
        std::vector<std::string> expected;
    } cases[] = {
        {"quick pair", click + click, 1, {"press 0 4,9", "release 0 4,9", "press 0 4,9 double", "release 0 4,9"}},
        {"slow pair", click + click, 25, {"press 0 4,9", "release 0 4,9", "press 0 4,9", "release 0 4,9"}},
        {"third press starts again",
         click + click + click,
         1,
         {"press 0 4,9", "release 0 4,9", "press 0 4,9 double", "release 0 4,9", "press 0 4,9", "release 0 4,9"}},
        {"another cell", click + "\x1b[<0;11;5M", 1, {"press 0 4,9", "release 0 4,9", "press 0 4,10"}},
        {"another button between",
         click + "\x1b[<2;10;5M" + click,
         1,
         {"press 0 4,9", "release 0 4,9", "press 2 4,9", "press 0 4,9", "release 0 4,9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(events(c.bytes, true, c.step_ms), c.expected) << c.what;
}

}  // namespace

// The help compiler's core is compiled into this test (the test program links
// only the toolkit), so its refusals and its output can be checked directly,
// and its output is read back by the toolkit's own help reader.
#include "help/help_source.cpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_console.h"
#include "test_support.h"
#include "tui/help.h"
#include "tui/window.h"

namespace {

// Compiles a source that must be refused and hands back the message. The name passed is "t.txt",
// so the expected messages start with it. The check on the empty output holds the compiler to
// giving nothing beside an error. EXPECT is used because ASSERT needs a function returning void.
std::string compile_error(const std::string& src) {
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(help_compile(src, "t.txt", out, error)) << src;
    EXPECT_TRUE(out.empty());
    return error;
}

TEST(HelpCompiler, RefusesWhatBreaksTheLayout) {
    // The longest line allowed, and one character more.
    const std::string l74(74, 'x'), l75(75, 'x');
    std::string lines22;
    for (int i = 0; i < 22; ++i) lines22 += "line\n";
    struct {
        const char* what;
        // In the long link case the braces, the target and the bar do not count: "x" and 74 shown
        // characters make 75. A link to nowhere is reported at the line of the link, here 4.
        std::string src;
        std::string error;
    } cases[] = {
        {"empty source", "# nothing\n", "t.txt:1: no @topic in the source"},
        {"text before a topic", "\nstray\n@topic a\n", "t.txt:2: text before the first @topic"},
        {"topic without name", "@topic   \n", "t.txt:1: @topic needs a topic name"},
        {"long name", "@topic " + std::string(41, 'n') + "\n",
         "t.txt:1: topic name is 41 characters long; at most 40 are allowed"},
        {"duplicate name", "@topic Menus\n@topic other\n@topic menus\n",
         "t.txt:3: topic \"menus\" is already defined on line 1"},
        {"long title", "@topic a\n@title " + std::string(61, 't') + "\n",
         "t.txt:2: title is 61 characters long; at most 60 are shown"},
        {"second title", "@topic a\n@title one\n@title two\n", "t.txt:3: the topic \"a\" already has a title"},
        {"long line", "@topic a\n" + l74 + "\n" + l75 + "\n",
         "t.txt:3: line is 75 characters long; at most 74 are shown"},
        {"long line through a link", "@topic a\nx{a|" + l74 + "}\n",
         "t.txt:2: line is 75 characters long; at most 74 are shown"},
        {"too many lines", "@topic a\n" + lines22 + "@topic b\n", "t.txt:23: topic \"a\" has 22 lines; at most 21 fit"},
        {"link across lines", "@topic a\nsee {a|the\nrest}\n",
         "t.txt:2: link not closed on its line (a link is \"{target|text}\")"},
        {"link to nowhere", "@topic a\nfine {a}\n@topic b\nsee {c|that}\n",
         "t.txt:4: link to \"c\", which is no topic"},
        {"empty link text", "@topic a\nsee {a|}\n", "t.txt:2: link without text to show"},
        {"empty link target", "@topic a\nsee {|this}\n", "t.txt:2: link without a target topic"},
        {"unknown directive", "@topic a\n@tilte x\n",
         "t.txt:2: unknown directive \"@tilte\" (write @@ for a text line that starts with @)"},
        {"tab", "@topic a\n\tindented\n", "t.txt:2: a tab character; indent with spaces"},
        {"control or 8-bit byte",
         "@topic a\nna\xef"
         "ve\n",
         "t.txt:2: character 0xEF cannot be shown; use plain ASCII text"},
    };
    // The whole message is compared, line number included. EXPECT lets the remaining rows run
    // after one fails, and the row's label tells which it was.
    for (const auto& c : cases) EXPECT_EQ(compile_error(c.src), c.error) << c.what;
}

// The counterpart to the refusals: name, title, line length and line count each stand exactly at
// their limit and must pass together.
TEST(HelpCompiler, AcceptsTheLimits) {
    std::string src = "@topic " + std::string(40, 'n') + "\n@title " + std::string(60, 't') + "\n";
    for (int i = 0; i < 21; ++i) src += std::string(74, 'x') + "\n";
    // If these three counted, the topic would have 24 lines and be refused.
    src += "\n\n   \n";  // trailing blank lines are dropped
    std::vector<std::uint8_t> out;
    std::string error;
    ASSERT_TRUE(help_compile(src, "t.txt", out, error)) << error;
    // The header, one topic record, then 21 lines of a two-byte length and 74 characters: 14 + 110
    // + 1596 = 1720 bytes.
    EXPECT_EQ(out.size(), 14u + 110u + 21u * 76u);
    // The low byte of the line count, which lies at offset 106 of the record.
    EXPECT_EQ(out[14 + 106], 21);
}

TEST(HelpCompiler, WritesTheFileLayout) {
    // The source mixes both line endings and holds a link with its own text, a link that is target
    // and text in one, blanks at a line's end, and the doubled @ and { that stand for one
    // character.
    const std::string src =
        "# comment\r\n"
        "@topic First One\r\n"
        "@title The First\r\n"
        "Go {second|there} or {FIRST ONE}.   \r\n"
        "@@ and {{braces}\r\n"
        "@topic second\n"
        "\n"
        "x\n";
    std::vector<std::uint8_t> f;
    std::string error;
    ASSERT_TRUE(help_compile(src, "t.txt", f, error)) << error;
    // Numbers are stored low byte first. The str reader stops at the first zero byte, so it also
    // checks that a name or title is terminated within its field.
    auto u16 = [&](std::size_t at) { return f[at] | (f[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return static_cast<std::size_t>(u16(at) | (u16(at + 2) << 16)); };
    auto str = [&](std::size_t at) { return std::string(reinterpret_cast<const char*>(&f[at])); };
    // The length 8 is given so that the zero after the seven letters is compared too.
    EXPECT_EQ(std::string(f.begin(), f.begin() + 8), std::string("HELPGEN\0", 8));
    EXPECT_EQ(u16(8), 2);
    // Topic records start behind the 14-byte header and are 110 bytes apart. In each the name is
    // at 0, the title at 41, the body's offset at 102, the line count at 106 and the link count at
    // 108.
    const std::size_t t0 = 14, t1 = 14 + 110;
    EXPECT_EQ(str(t0), "First One");
    EXPECT_EQ(str(t0 + 41), "The First");
    EXPECT_EQ(u16(t0 + 106), 2);  // lines
    EXPECT_EQ(u16(t0 + 108), 2);  // links
    EXPECT_EQ(str(t1), "second");
    EXPECT_EQ(str(t1 + 41), "");
    EXPECT_EQ(u16(t1 + 106), 2);  // the blank first line stays
    EXPECT_EQ(u16(t1 + 108), 0);

    // The first body follows the last record directly: 14 + 220 = 234. A body holds its links
    // first, 47 bytes each, then its lines.
    std::size_t body = u32(t0 + 102);
    EXPECT_EQ(body, 14u + 2 * 110u);
    // Links: the target as the topic spells it, column, line, length of the shown text.
    EXPECT_EQ(str(body), "second");
    EXPECT_EQ(u16(body + 41), 3);
    EXPECT_EQ(u16(body + 43), 0);
    EXPECT_EQ(u16(body + 45), 5);
    EXPECT_EQ(str(body + 47), "First One");
    // "Go there or " is 12 characters long, and the markup of the first link is not counted.
    EXPECT_EQ(u16(body + 47 + 41), 12);
    EXPECT_EQ(u16(body + 47 + 45), 9);
    std::size_t text = body + 2 * 47;
    // The blanks after the full stop are gone, the doubled characters are single, and a lone
    // closing brace stays as it is.
    const std::string line0 = "Go there or FIRST ONE.", line1 = "@ and {braces}";
    // A line is its length in two bytes and then its characters, with no terminator, so the next
    // one starts at 2 + size.
    EXPECT_EQ(u16(text), line0.size());
    EXPECT_EQ(std::string(f.begin() + text + 2, f.begin() + text + 2 + line0.size()), line0);
    text += 2 + line0.size();
    EXPECT_EQ(u16(text), line1.size());
    EXPECT_EQ(std::string(f.begin() + text + 2, f.begin() + text + 2 + line1.size()), line1);
    text += 2 + line1.size();
    // The second topic's offset must be where the first body ended.
    EXPECT_EQ(u32(t1 + 102), text);
    // It has no links: the blank line is a bare length of 0, and "x" takes 2 + 1 bytes to the end
    // of the file.
    EXPECT_EQ(f.size(), text + 2 + 0 + 2 + 1);
}

// The editor's real help text: it compiles, holds a topic for every context
// the editor names, and every one of them shows as a page.
TEST(HelpText, CoversEveryContext) {
    const std::string src = read_file(std::string(KV_SOURCE_DIR) + "/help/kvconf_help.txt");
    std::vector<std::uint8_t> f;
    std::string error;
    ASSERT_TRUE(help_compile(src, "kvconf_help.txt", f, error)) << error;
    temp_dir dir;
    write_file(dir.file("kvconf.hlp"), std::string(f.begin(), f.end()));

    memory_console mc;
    set_console(&mc);
    hotkey_reset();
    ASSERT_EQ(help_open(dir.file("kvconf.hlp").c_str(), 0x0E, 0x03), 0);
    for (const char* ctx : {"menus", "item select", "select edit", "field editor", "popup menu", "selection menu",
                            "color menu", "box editor"}) {
        help_context_set(ctx);
        std::string seen;
        // The hotkey handler is a plain function pointer, so the lambda can capture nothing and
        // reaches the console and the string through statics. They are set anew on each turn
        // because the string is new each time.
        static memory_console* m;
        static std::string* out;
        m = &mc;
        out = &seen;
        hotkey_set(KEY_F5, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
            *out = m->screen_text();
            return 0;
        });
        // Look at the page while it is up.
        mc.push_key(KEY_F1);
        // The keys are queued beforehand, since the key wait below runs the whole help session
        // before it returns.
        mc.push_key(KEY_F5);
        mc.push_key(KEY_ESC);
        mc.push_key('z');
        EXPECT_EQ(key_wait(0, 0, 0), 'z') << ctx;  // F1, F5 and Esc were help's
        EXPECT_EQ(seen.find("Sorry! No Help Available"), std::string::npos) << ctx;
        // This also proves that the picture was taken: an empty string would pass the search
        // above.
        EXPECT_NE(seen.find(" Press ESC to return "), std::string::npos) << ctx;
    }
    help_close();
    // The F5 handler and the toolkit's console pointer refer to locals of this test, so both are
    // dropped before those go out of scope.
    hotkey_reset();
    set_console(nullptr);
}

// Runs the built program itself, to check what the core alone cannot show: exit status, error
// output and the file on disk.
TEST(HelpCompilerProgram, RefusesWithTheLineAndWritesNothing) {
    temp_dir dir;
    write_file(dir.file("bad.txt"), "@topic a\nsee {b}\n");
    run_result r =
        run_program(std::string(KV_BINARY_DIR) + "/help/kvhelpc", {dir.file("bad.txt"), dir.file("out.hlp")});
    EXPECT_EQ(r.status, 1);
    // The message is searched for, not compared, so text around it, such as the directory, does
    // not matter.
    EXPECT_NE(r.err.find("bad.txt:2: link to \"b\", which is no topic"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir.file("out.hlp")));

    // The smallest good source, a topic linking to itself, goes to the same output path that the
    // refusal left empty.
    write_file(dir.file("good.txt"), "@topic a\nsee {a}\n");
    r = run_program(std::string(KV_BINARY_DIR) + "/help/kvhelpc", {dir.file("good.txt"), dir.file("out.hlp")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("out.hlp")).substr(0, 8), std::string("HELPGEN\0", 8));

    // A place it cannot write to is named with the step and the reason.
    r = run_program(std::string(KV_BINARY_DIR) + "/help/kvhelpc", {dir.file("good.txt"), dir.file("none/out.hlp")});
    // The directory "none" was not created, so opening the output must fail although the source is
    // good.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kvhelpc: cannot write " + dir.file("none/out.hlp") + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

}  // namespace

// The README's pictures: the SVG of a screen holds its colours, runs and PC
// glyphs as the screen shows them, and the picture tool still gets through
// the editor's screens on the demo data and draws what the README shows.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pictures/screen_svg.h"
#include "platform/memory_console.h"
#include "test_support.h"

namespace {

std::vector<std::string> all(const std::string& svg, const std::string& pattern) {
    std::vector<std::string> found;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

struct ScreenSvg : ::testing::Test {
    memory_console mc;
    void SetUp() override {
        mc.scroll_up(0, 0, 24, 79, 25, ' ', 0x07);
        cursor_type_info hidden;
        hidden.hidden = true;
        mc.set_cursor_type(hidden);
    }
    void put(int row, int col, const std::string& text, std::uint8_t attr) {
        mc.write_char_str_att(row, col, text.data(), static_cast<int>(text.size()), attr);
    }
};

TEST_F(ScreenSvg, OneRectanglePerBackgroundRunAndBlackIsTheGround) {
    put(3, 0, std::string(10, ' '), 0x17);
    put(3, 10, std::string(5, ' '), 0x9F);  // blinking white on blue: still a blue background
    put(3, 15, std::string(5, ' '), 0x4E);
    std::string svg = screen_svg(mc, "test");
    std::vector<std::string> rects = all(svg, "<rect[^>]*/>");
    ASSERT_EQ(rects.size(), 3u) << svg;  // the ground, blue 0-14, red 15-19
    EXPECT_EQ(rects[0], "<rect x=\"0\" y=\"0\" width=\"800\" height=\"500\" fill=\"#000000\"/>");
    EXPECT_EQ(rects[1], "<rect x=\"0\" y=\"60\" width=\"150\" height=\"20\" fill=\"#0000aa\"/>");
    EXPECT_EQ(rects[2], "<rect x=\"150\" y=\"60\" width=\"50\" height=\"20\" fill=\"#aa0000\"/>");
}

TEST_F(ScreenSvg, TextRunsSplitOnlyWhereTheColourOfAVisibleCharacterChanges) {
    put(1, 2, "Box  one", 0x1E);
    put(1, 10, "   ", 0x17);  // blanks in another colour join the run
    put(1, 13, "two", 0x1E);
    put(1, 16, "X", 0x1F);
    std::vector<std::string> texts = all(screen_svg(mc, "test"), "<text[^>]*>[^<]*</text>");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              "<text x=\"20 30 40 50 60 70 80 90 100 110 120 130 140 150\" y=\"36\" fill=\"#ffff55\">"
              "Box  one   two</text>");
    EXPECT_EQ(texts[1], "<text x=\"160\" y=\"36\" fill=\"#ffffff\">X</text>");
}

TEST_F(ScreenSvg, PcGlyphsAreUnicodeAndMarkupIsEscaped) {
    const char line[] = {'\xC9', '\xCD', '\xBB', ' ', '\xB0', '\xDB', ' ', '<',
                         '&',    '>',    '"',    ' ', '\x10', '\xFF', 'z'};
    put(0, 0, std::string(line, sizeof line), 0x07);
    std::vector<std::string> texts = all(screen_svg(mc, "a <b>"), "<text[^>]*>[^<]*</text>");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(">\u2554\u2550\u2557 \u2591\u2588 &lt;&amp;&gt;&quot; \u25BA z</text>"), std::string::npos)
        << texts[0];
    EXPECT_NE(screen_svg(mc, "a <b>").find("<title>a &lt;b&gt;</title>"), std::string::npos);
}

// A renderer that places a text by its first x alone lays the glyphs out by
// the font's advance (1233/2048 em in DejaVu Sans Mono): that must be the cell.
TEST_F(ScreenSvg, TheFontAdvancesOneCellPerGlyph) {
    put(0, 0, "x", 0x07);
    const struct {
        svg_cell_size cell;
        const char* size;
    } cases[] = {{{10, 20}, "16.61"}, {{8, 16}, "13.29"}, {{12, 24}, "19.93"}, {{6, 12}, "9.97"}};
    for (const auto& c : cases)
        EXPECT_NE(screen_svg(mc, "t", c.cell).find(std::string(" font-size=\"") + c.size + "\">"), std::string::npos)
            << c.cell.width;
}

TEST_F(ScreenSvg, TheCursorIsDrawnOnlyWhereItIsShown) {
    put(4, 6, "_", 0x4E);
    mc.set_cursor_pos(4, 6);
    const std::string bar = "<rect x=\"60\" y=\"97\" width=\"10\" height=\"2\" fill=\"#ffff55\"/>";
    EXPECT_EQ(screen_svg(mc, "t").find(bar), std::string::npos);
    mc.set_cursor_type(cursor_type_info{});
    std::string svg = screen_svg(mc, "t");
    EXPECT_NE(svg.find(bar), std::string::npos) << svg;
    EXPECT_LT(svg.find("<rect x=\"60\" y=\"80\""), svg.find(bar)) << "the cursor is drawn over its cell";
}

TEST(PictureTool, DrawsTheEditorsScreensOfTheDemoData) {
    temp_dir demo, out;
    ASSERT_EQ(run_program(KV_KVDEMO_EXE, {demo.path()}).status, 0);
    run_result r = run_program(KV_KVPICTURES_EXE, {out.path()},
                               {"KORVANE=" + demo.path() + "/", "KORVANE_DRIVE_C=" + demo.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    struct {
        const char* file;
        const char* shows;
    } const expected[] = {{"main-menu.svg", "Edit message boards"},
                          {"message-boards.svg", "Select Message Area for Editing"},
                          {"message-board-form.svg", "Message board name:"}};
    for (const auto& e : expected) {
        std::string svg = read_file(out.file(e.file));
        EXPECT_NE(svg.find(e.shows), std::string::npos) << e.file;
        EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7) << e.file;
        // The README shows the screens as they are now.
        EXPECT_TRUE(svg == read_file(std::string(KV_SOURCE_DIR) + "/docs/pictures/" + e.file))
            << e.file << " differs from the screen: draw the pictures again with tools/make-pictures";
    }

    // A directory that is not there is named with the step and the reason, and the run fails.
    r = run_program(KV_KVPICTURES_EXE, {out.file("none")},
                    {"KORVANE=" + demo.path() + "/", "KORVANE_DRIVE_C=" + demo.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kvpictures: cannot write " + out.file("none/main-menu.svg") + ": "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

}  // namespace

/*
 * Finds and opens the help file by trying candidate paths in order: the data directory, then
 * places relative to the program, then an install directory if one was built in.
 */
#include "kvconf/help_places.h"

#include <algorithm>

#include "platform/file_io.h"
#include "tui/colors.h"
#include "tui/help.h"

namespace {

constexpr const char* help_name = "kvconf.hlp";

}  // namespace

std::vector<std::string> help_file_places(const std::string& data_dir, const std::string& program) {
    // The name is appended directly, so a non-empty data_dir must end with a slash.
    std::vector<std::string> places{data_dir + help_name};
    const std::size_t cut = program.find_last_of('/');
    if (cut != std::string::npos) {
        const std::string dir = program.substr(0, cut + 1);
        places.push_back(dir + help_name);
        places.push_back(dir + "../share/korvane/" + help_name);
    }
#ifdef KV_INSTALL_DATADIR
    const std::string built_for = std::string(KV_INSTALL_DATADIR) + "/korvane/" + help_name;
    if (std::find(places.begin(), places.end(), built_for) == places.end()) places.push_back(built_for);
#endif
    return places;
}

std::string program_file(const char* argv0) {
    std::string self;
    // Falls back to argv0 when the link cannot be read or is empty.
    if (host_io().readlink("/proc/self/exe", self) && !self.empty()) return self;
    return argv0 ? argv0 : "";
}

std::string help_open_first(const std::vector<std::string>& places) {
    for (const std::string& p : places)
        if (help_open(p.c_str(), color_help_hilite, color_help_normal) == 0) return p;
    // An empty result means no place could be opened.
    return {};
}

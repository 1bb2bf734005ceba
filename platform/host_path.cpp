/*
 * Splits and joins host paths purely as text, at the last slash, without asking the file system.
 */
#include "platform/host_path.h"

#include <cctype>

std::string directory_part_of(const std::string& host_path) {
    const std::size_t p = host_path.rfind('/');
    if (p == std::string::npos) return "";
    // For "/x" the slash is at 0 and substr would give "", which stands for a bare name.
    if (p == 0) return "/";
    return host_path.substr(0, p);
}

std::string directory_of(const std::string& host_path) {
    std::string d = directory_part_of(host_path);
    return d.empty() ? "." : d;
}

std::string path_in(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string r = dir;
    if (r.back() != '/') r += '/';
    r += name;
    return r;
}

std::string base_name_of(const std::string& host_path) {
    const std::size_t p = host_path.rfind('/');
    return p == std::string::npos ? host_path : host_path.substr(p + 1);
}

std::string base_name_lower(const std::string& host_path) {
    std::string s = base_name_of(host_path);
    // tolower takes values in the unsigned char range; a negative char would be undefined
    // behaviour.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

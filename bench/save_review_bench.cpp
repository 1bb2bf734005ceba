// The review before the exit save on a large BBS: 9,999 message areas and
// 9,999 file areas, every one changed in the editor, timed from the save
// question's start (the review built from the field tables and the files read
// again) until its first page is drawn and Esc is taken. Also with another
// program having changed every record meanwhile (twice the lines, the kept
// ones merged against the files as they are now). Medians of five; goal:
// within 0.2 s.
//   save_review_bench [areas]   (default 9999)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "bench_files.h"
#include "kvconf/editor_session.h"
#include "kvconf/exit_save.h"
#include "kvconf/save_review.h"
#include "platform/file_stamp.h"
#include "platform/memory_console.h"
#include "tui/screen.h"

namespace {

using clock_type = std::chrono::steady_clock;

template <typename T>
std::string bytes_of(const std::vector<T>& recs) {
    std::string out;
    for (const T& r : recs) out.append(reinterpret_cast<const char*>(r.data()), T::record_size);
    return out;
}

template <typename T>
void open_list(editor_file& f, record_list<T>& list, const std::string& path, const std::vector<T>& recs) {
    write_all(path, bytes_of(recs));
    f.name = f.host = path;
    f.fd.reset(::open(path.c_str(), O_RDWR));
    f.stamp = file_stamp_of(f.fd.get());
    for (const T& r : recs) list.append(r);
}

double one_run(const std::string& dir, unsigned n, bool others_too) {
    editor_session s;
    s.config_file.base.assign(reinterpret_cast<const char*>(s.config.data()), bbs_config::record_size);
    std::vector<msg_area> msg(n);
    std::vector<file_area> files(n);
    for (unsigned i = 0; i < n; ++i) {
        msg[i].set(msg_area::area_number, static_cast<std::uint16_t>(i + 1));
        msg[i].set(msg_area::name, "A message board");
        msg[i].set(msg_area::read_priv, 10);
        files[i].set(file_area::area_number, static_cast<std::uint16_t>(i + 1));
        files[i].set(file_area::name, "A file board");
        files[i].set(file_area::access_priv, 10);
    }
    open_list(s.msgarea_file, s.msg_area_list, dir + "msgarea.bbs", msg);
    open_list(s.filearea_file, s.file_area_list, dir + "filearea.bbs", files);
    for (msg_area* a : s.msg_area_list) {
        exit_save_note_store(s.msgarea_file, a);
        a->set(msg_area::read_priv, 20);
    }
    for (file_area* a : s.file_area_list) {
        exit_save_note_store(s.filearea_file, a);
        a->set(file_area::access_priv, 20);
    }
    if (others_too) {
        for (msg_area& a : msg) a.set(msg_area::sysop_priv, 99);
        for (file_area& a : files) a.set(file_area::name, "Their file board");
        write_all(dir + "msgarea.bbs", bytes_of(msg));
        write_all(dir + "filearea.bbs", bytes_of(files));
    }
    s.session_changed = 1;
    memory_console mc;
    set_console(&mc);
    mc.push_key(KEY_ESC);
    const auto t0 = clock_type::now();
    const std::vector<review_line> lines = exit_save_review(s);
    const review_answer a = save_review("Save Configuration Changes?", "Do you want to save? (Y/N) ", lines);
    const double took = std::chrono::duration<double>(clock_type::now() - t0).count();
    set_console(nullptr);
    const std::size_t want = others_too ? 4u * n : 2u * n;
    if (a != review_answer::back || lines.size() != want) {
        std::fprintf(stderr, "unexpected review: %zu lines\n", lines.size());
        std::exit(1);
    }
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned n = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 9999;
    char tmpl[] = "/tmp/kv_review_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = std::string(tmpl) + "/";
    for (bool others : {false, true}) {
        std::vector<double> t;
        for (int i = 0; i < 5; ++i) t.push_back(one_run(dir, n, others));
        std::sort(t.begin(), t.end());
        std::printf("review of %u + %u changed areas%s: %.3f s (goal 0.2 s)\n", n, n,
                    others ? ", every record also changed by another program" : "", t[2]);
    }
    std::remove((dir + "msgarea.bbs").c_str());
    std::remove((dir + "filearea.bbs").c_str());
    rmdir(tmpl);
    return 0;
}

// kvcfg's documents against python3 -m json.tool on the same documents: a user
// list of 100,000 users and a message area file of 9,999 areas, exported to
// JSON, then read back into the binary file (all checks included).
//
//   kvcfg_bench [users] [areas]     (defaults 100000 and 9999)
//
// json.tool only parses and pretty-prints the text; kvcfg's import does that
// much and checks every value and builds every record. Prints kvcfg's best of
// three runs and one run of json.tool.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bbsdata/records.h"
#include "kvcfg/document.h"
#include "platform/file_io.h"

namespace {

double seconds_of(const std::function<void()>& job, int runs = 3) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        job();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

std::string users(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) {
        user_rec u;
        user_init_new(u, 10, 0x0003, 500);
        u.set(user_rec::user_name, "User Number " + std::to_string(i));
        u.set(user_rec::city, "Springfield");
        u.set(user_rec::state, "OR");
        u.set(user_rec::password, "secret" + std::to_string(i % 977));
        u.set(user_rec::home_phone, "555-0100");
        u.set(user_rec::spec_priv, 20);
        u.set(user_rec::first_call, pack_date(1991, 3, 1 + static_cast<unsigned>(i % 28)));
        u.set(user_rec::last_call, pack_date(1993, 7, 1 + static_cast<unsigned>(i % 28)));
        u.set(user_rec::upload_bytes, static_cast<std::uint32_t>(i * 1000));
        bytes.append(reinterpret_cast<const char*>(u.data()), user_rec::record_size);
    }
    return bytes;
}

std::string areas(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 1; i <= n; ++i) {
        msg_area a;
        msg_area_init_new(a, 10, 1);
        a.set(msg_area::area_number, static_cast<std::uint16_t>(i));
        a.set(msg_area::name, "Message area " + std::to_string(i));
        bytes.append(reinterpret_cast<const char*>(a.data()), msg_area::record_size);
    }
    return bytes;
}

void measure(const char* what, doc_kind kind, const std::string& bytes) {
    doc_target target;
    target.kind = kind;
    std::string doc;
    double exp = seconds_of([&] { doc = export_document(target, bytes); });
    std::string back;
    bool ok = true;
    double imp = seconds_of([&] {
        doc_target t;
        std::vector<doc_problem> problems;
        ok = import_document(
            doc, [](const doc_target&) -> const std::string* { return nullptr; }, t, back, problems);
    });
    if (!ok || back != bytes) {
        std::fprintf(stderr, "kvcfg_bench: %s did not come back whole\n", what);
        std::exit(1);
    }
    char path[] = "/tmp/kvcfg_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, doc.data(), doc.size()) != static_cast<ssize_t>(doc.size())) std::exit(1);
    close(fd);
    std::string cmd = std::string("python3 -m json.tool ") + path + " > /dev/null";
    double py = seconds_of(
        [&] {
            if (std::system(cmd.c_str()) != 0) std::exit(1);
        },
        1);
    unlink(path);
    std::printf("%-22s %8.1f MB  export %6.3f s  import %6.3f s  json.tool %6.3f s  import/json.tool %.2f\n", what,
                static_cast<double>(doc.size()) / 1e6, exp, imp, py, imp / py);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t n_users = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    std::size_t n_areas = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 9999;
    measure(("userlist.bbs " + std::to_string(n_users)).c_str(), doc_kind::userlist, users(n_users));
    measure(("msgarea.bbs " + std::to_string(n_areas)).c_str(), doc_kind::msgarea, areas(n_areas));
    return 0;
}

// kvcfg_mutations [CASES [SEED]]: the mutation harness's long run, outside the
// suite. Prints how many cases ran, how many imports were refused and the time
// taken; exits 1 with the faults it found.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvcfg_fixture.h"
#include "kvcfg_mutation.h"

int main(int argc, char** argv) {
    const std::size_t cases = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    demo_board board;
    const std::vector<mutation_document> docs = mutation_documents(board.data);
    const auto start = std::chrono::steady_clock::now();
    const mutation_totals t = run_mutations(docs, seed, cases);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "kvcfg_mutations: %zu cases of seed %llu over %zu documents: %zu accepted, %zu refused, %zu faults, "
        "%.1f s\n",
        t.cases, static_cast<unsigned long long>(seed), docs.size(), t.accepted, t.refused, t.faults.size(), seconds);
    for (std::size_t n = 0; n < t.faults.size() && n < 20; ++n) std::printf("  %s\n", t.faults[n].c_str());
    return t.faults.empty() ? 0 : 1;
}

/*
 * Asks the kernel to populate the whole pages inside a large block in one call, and does nothing
 * where MADV_POPULATE_WRITE is not defined.
 */
#include "platform/bulk_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {
// Smaller blocks sit in pages the allocator has touched already.
constexpr std::size_t WORTH_IT = 256 * 1024;
}  // namespace

void back_block_now(void* block, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    if (!block || size < WORTH_IT) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Start rounds up and end rounds down, leaving out partly covered pages: with 4096-byte pages,
    // 5000 becomes 8192.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)block, (void)size;
#endif
}

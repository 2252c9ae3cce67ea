// The memory blocks that every run-time layer hands to Windows calls, counted so that none is lost.
#include "runtime/runtime.h"

#include <cstdlib>
#include <cstring>

namespace runtime {

Runtime::~Runtime() {
    for (const auto& [address, size] : blocks_) std::free(reinterpret_cast<void*>(address));
}

void Runtime::finish(int status, bool atOnce) {
    endProcess(status, atOnce);
    std::abort();  // a layer whose endProcess came back has broken its promise
}

Address Runtime::obtain(std::size_t size) {
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) return 0;
    const auto address = reinterpret_cast<Address>(memory);
    blocks_.emplace(address, size);
    return address;
}

Address Runtime::allocate_block(std::size_t size) { return obtain(size); }

Address Runtime::new_c_string(const std::string& text) {
    const Address copy = obtain(text.size() + 1);
    if (copy == 0) return 0;
    std::memcpy(reinterpret_cast<char*>(copy), text.data(), text.size());
    reinterpret_cast<char*>(copy)[text.size()] = '\0';
    return copy;
}

void Runtime::poke(Address address, std::uint8_t value) {
    if (address != 0) *reinterpret_cast<std::uint8_t*>(address) = value;
}

void Runtime::free(Address block) {
    // A block that this layer did not hand out, or already took back, is left alone.
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return;
    std::free(reinterpret_cast<void*>(block));
    blocks_.erase(found);
}

}  // namespace runtime

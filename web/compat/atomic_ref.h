// The part of std::atomic_ref (C++20) the engine uses, for standard libraries that do not
// have it yet (emscripten's libc++ 13). Included before every source of the wasm build;
// a library that has its own keeps it.
#pragma once

#include <atomic>

#if defined(__cplusplus) && !defined(__cpp_lib_atomic_ref)
namespace std {

template <typename T>
class atomic_ref {
public:
    explicit atomic_ref(T& object) : p_(&object) {}
    atomic_ref(const atomic_ref&) = default;
    atomic_ref& operator=(const atomic_ref&) = delete;

    T load(memory_order order = memory_order_seq_cst) const { return __atomic_load_n(p_, to_builtin(order)); }
    void store(T value, memory_order order = memory_order_seq_cst) const {
        __atomic_store_n(p_, value, to_builtin(order));
    }
    T fetch_add(T value, memory_order order = memory_order_seq_cst) const {
        return __atomic_fetch_add(p_, value, to_builtin(order));
    }

private:
    static constexpr int to_builtin(memory_order order) {
        switch (order) {
        case memory_order_relaxed: return __ATOMIC_RELAXED;
        case memory_order_consume: return __ATOMIC_CONSUME;
        case memory_order_acquire: return __ATOMIC_ACQUIRE;
        case memory_order_release: return __ATOMIC_RELEASE;
        case memory_order_acq_rel: return __ATOMIC_ACQ_REL;
        default: return __ATOMIC_SEQ_CST;
        }
    }
    T* p_;
};

}  // namespace std
#endif

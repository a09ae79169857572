// The block pass with SSE2: a block's masks from 16-byte compares, the key probed at two of its
// bytes, the line feeds counted in vector byte counters.
#include "block_lines.hpp"
#include "block_scan_units.hpp"

#ifdef CONF_READER_HAVE_VECTOR

#include <emmintrin.h>

#include <array>
#include <cstring>
#include <utility>

namespace conf_reader_impl {
namespace {

constexpr size_t kVector = sizeof(__m128i);
constexpr size_t kVectors = block_bits::kBits<block_word> / kVector;

CONF_READER_SSE2 inline __m128i load(const char *p) {
    __m128i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <size_t Patterns>
class sse2_blocks {
public:
    using word = block_word;

    CONF_READER_SSE2 sse2_blocks(const separator_set &separators, const key_probe &probe)
        : feed_(_mm_set1_epi8('\n')),
          hash_(_mm_set1_epi8('#')),
          first_(_mm_set1_epi8(probe.first_byte)),
          second_(_mm_set1_epi8(probe.second_byte)),
          first_at_(probe.first),
          second_at_(probe.second) {
        for (size_t i = 0; i < Patterns; ++i) {
            separators_[i] = load(separators.patterns()[i].data());
        }
    }

    // A block's masks, its line feeds added to byte counters: a byte's counter takes at most one
    // a vector, so the counters are summed every 2 KiB, before they can wrap.
    CONF_READER_SSE2 block_masks<word> scan(const char *p) {
        block_masks<word> b = masks_of(p, true, std::make_index_sequence<kVectors>{});
        if ((reinterpret_cast<uintptr_t>(p) & 0x7C0U) == 0) {
            counters_sum();
        }
        return b;
    }

    CONF_READER_SSE2 block_masks<word> at(const char *p) {
        return masks_of(p, false, std::make_index_sequence<kVectors>{});
    }

    // The NUL bytes of the block at `p`.
    CONF_READER_SSE2 word nuls(const char *p) const {
        word bits = 0;
        for (size_t v = 0; v < kVectors; ++v) {
            bits |= word{movemask(_mm_cmpeq_epi8(load(p + v * kVector), _mm_setzero_si128()))}
                    << (v * kVector);
        }
        return bits;
    }

    void feeds_add(const block_masks<word> & /*b*/) {}
    void feeds_stop(word feeds, word before) { counted_ -= block_bits::count(feeds & ~before); }

    CONF_READER_SSE2 uint32_t feeds_counted() {
        counters_sum();
        return counted_;
    }

private:
    // One vector's bits, taken out of the vector registers at once.
    struct vector_bits {
        uint32_t separators;
        uint32_t feeds;
        uint32_t keys;
    };

    // The masks of the block at `p`; "#" and NUL, rare in rows, are looked for only where the
    // block holds either.
    template <size_t... V>
    CONF_READER_SSE2 block_masks<word> masks_of(const char *p, bool count,
                                                std::index_sequence<V...> /*vectors*/) {
        __m128i rare = _mm_setzero_si128();
        const std::array<vector_bits, kVectors> bits{vector_at(p + V * kVector, count, rare)...};
        block_masks<word> b{0, 0, 0, 0, 0};
        ((b.separators |= word{bits[V].separators} << (V * kVector)), ...);
        ((b.feeds |= word{bits[V].feeds} << (V * kVector)), ...);
        ((b.keys |= word{bits[V].keys} << (V * kVector)), ...);
        if (_mm_movemask_epi8(rare) != 0) [[unlikely]] {
            rare_find(p, b);
        }
        return b;
    }

    // One vector's bits; its "#" and NUL bytes are added to `rare`.
    CONF_READER_SSE2 vector_bits vector_at(const char *q, bool count, __m128i &rare) {
        const __m128i bytes = load(q);
        const __m128i feeds = _mm_cmpeq_epi8(bytes, feed_);
        if (count) {
            counters_ = _mm_sub_epi8(counters_, feeds);
        }
        vector_bits bits{movemask(separators_at(bytes, std::make_index_sequence<Patterns>{})),
                         movemask(feeds),
                         movemask(_mm_and_si128(_mm_cmpeq_epi8(load(q + first_at_), first_),
                                                _mm_cmpeq_epi8(load(q + second_at_), second_)))};
        rare = _mm_or_si128(rare, _mm_or_si128(_mm_cmpeq_epi8(bytes, hash_),
                                               _mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        return bits;
    }

    CONF_READER_SSE2 void rare_find(const char *p, block_masks<word> &b) const {
        __m128i zeros = _mm_setzero_si128();
        for (size_t v = 0; v < kVectors; ++v) {
            const __m128i bytes = load(p + v * kVector);
            b.hashes |= word{movemask(_mm_cmpeq_epi8(bytes, hash_))} << (v * kVector);
            zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        }
        b.nuls_seen = movemask(zeros);
    }

    CONF_READER_SSE2 void counters_sum() {
        const __m128i sums = _mm_sad_epu8(counters_, _mm_setzero_si128());
        counted_ += static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
                    static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        counters_ = _mm_setzero_si128();
    }

    CONF_READER_SSE2 static uint32_t movemask(__m128i bytes) {
        return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
    }

    template <size_t... I>
    [[nodiscard]] CONF_READER_SSE2 __m128i
    separators_at(__m128i bytes, std::index_sequence<I...> /*patterns*/) const {
        return (_mm_cmpeq_epi8(bytes, separators_[I]) | ...);
    }

    // Plain arrays: std::array would drop the vector type's alignment attribute.
    __m128i separators_[Patterns]{};  // NOLINT(*-avoid-c-arrays)
    __m128i feed_;
    __m128i hash_;
    __m128i first_;
    __m128i second_;
    size_t first_at_;
    size_t second_at_;
    __m128i counters_ = _mm_setzero_si128();
    uint32_t counted_ = 0;
};

template <size_t Patterns, uint32_t Columns>
struct sse2_pass {
    CONF_READER_SSE2_ENTRY static size_t run(const char *text, const separator_set &separators,
                                             const key_probe &probe,
                                             const pass_plan<block_word> &plan, uint32_t &lines) {
        sse2_blocks<Patterns> blocks(separators, probe);
        const size_t passed = blocks_pass<Columns>(blocks, text, plan);
        lines = blocks.feeds_counted();
        return passed;
    }
};

}  // namespace

size_t blocks_pass_sse2(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines) {
    return pass_dispatch<sse2_pass>(separators.pattern_count(), columns, text, separators, probe,
                                    plan, lines);
}

}  // namespace conf_reader_impl

#else

namespace conf_reader_impl {

// No vector unit in this build: the pass is never asked for.
size_t blocks_pass_sse2(const char * /*text*/, const separator_set & /*separators*/,
                        const key_probe & /*probe*/, const pass_plan<block_word> & /*plan*/,
                        uint32_t /*columns*/, uint32_t &lines) {
    lines = 0;
    return 0;
}

}  // namespace conf_reader_impl

#endif

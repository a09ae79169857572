// The block pass with SSE2: a block's masks from 16-byte compares, the key probed at two of its
// bytes; the line feeds passed are
// counted once the pass ends, which keeps the vector registers for the masks.
#include "block_lines.hpp"
#include "block_scan_units.hpp"
#include "feeds_count.hpp"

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

    CONF_READER_SSE2 block_masks<word> at(const char *p) const {
        return at_each(p, std::make_index_sequence<kVectors>{});
    }

    // The line feeds are counted once the pass ends.
    void feeds_add(const block_masks<word> & /*b*/) {}
    void feeds_add_part(word /*feeds*/) {}

private:
    // One vector's bits, taken out of the vector registers at once.
    struct vector_bits {
        uint32_t separators;
        uint32_t feeds;
        uint32_t hashes;
        uint32_t keys;
    };

    template <size_t... V>
    CONF_READER_SSE2 block_masks<word> at_each(const char *p,
                                               std::index_sequence<V...> /*vectors*/) const {
        __m128i nuls = _mm_setzero_si128();
        const std::array<vector_bits, kVectors> bits{vector_at(p + V * kVector, nuls)...};
        block_masks<word> b{0, 0, 0, 0, 0};
        ((b.separators |= word{bits[V].separators} << (V * kVector)), ...);
        ((b.feeds |= word{bits[V].feeds} << (V * kVector)), ...);
        ((b.hashes |= word{bits[V].hashes} << (V * kVector)), ...);
        ((b.keys |= word{bits[V].keys} << (V * kVector)), ...);
        b.nuls_seen = static_cast<uint32_t>(_mm_movemask_epi8(nuls));
        return b;
    }

    // One vector's bits; its NUL bytes are added to `nuls`.
    CONF_READER_SSE2 vector_bits vector_at(const char *q, __m128i &nuls) const {
        const __m128i bytes = load(q);
        vector_bits bits{movemask(separators_at(bytes, std::make_index_sequence<Patterns>{})),
                         movemask(_mm_cmpeq_epi8(bytes, feed_)),
                         movemask(_mm_cmpeq_epi8(bytes, hash_)),
                         movemask(_mm_and_si128(_mm_cmpeq_epi8(load(q + first_at_), first_),
                                                _mm_cmpeq_epi8(load(q + second_at_), second_)))};
        nuls = _mm_or_si128(nuls, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        // The bits leave the vector registers here: left to itself the compiler keeps every
        // vector's compares until the masks are joined, and runs out of vector registers.
        asm("" : "+r"(bits.separators), "+r"(bits.feeds), "+r"(bits.hashes), "+r"(bits.keys));
        return bits;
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
};

template <size_t Patterns, uint32_t Columns>
struct sse2_pass {
    CONF_READER_SSE2_ENTRY static size_t run(const char *text, const separator_set &separators,
                                             const key_probe &probe,
                                             const pass_plan<block_word> &plan, uint32_t &lines) {
        sse2_blocks<Patterns> blocks(separators, probe);
        const size_t passed = blocks_pass<Columns>(blocks, text, plan);
        lines = static_cast<uint32_t>(feeds_count(text, passed, true));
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

#endif

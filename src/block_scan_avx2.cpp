// The block pass with AVX2: a block's masks from 32-byte compares, the key probed at two of its
// bytes, and line feeds counted by popcnt.
#include "block_lines.hpp"
#include "block_scan_units.hpp"

#ifdef CONF_READER_HAVE_VECTOR

#include <immintrin.h>

#include <array>
#include <cstring>
#include <utility>

namespace conf_reader_impl {
namespace {

constexpr size_t kVector = sizeof(__m256i);
constexpr size_t kVectors = block_bits::kBits<block_word> / kVector;

CONF_READER_AVX2 inline __m256i load(const char *p) {
    __m256i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

CONF_READER_AVX2 inline block_word bits_of(__m256i bytes, size_t vector) {
    return static_cast<block_word>(static_cast<uint32_t>(_mm256_movemask_epi8(bytes)))
           << (vector * kVector);
}

template <size_t Patterns>
class avx2_blocks {
public:
    using word = block_word;

    CONF_READER_AVX2 avx2_blocks(const separator_set &separators, const key_probe &probe)
        : feed_(_mm256_set1_epi8('\n')),
          hash_(_mm256_set1_epi8('#')),
          first_(_mm256_set1_epi8(probe.first_byte)),
          second_(_mm256_set1_epi8(probe.second_byte)),
          first_at_(probe.first),
          second_at_(probe.second) {
        for (size_t i = 0; i < Patterns; ++i) {
            separators_[i] = _mm256_set1_epi8(separators.patterns()[i][0]);
        }
    }

    CONF_READER_AVX2 block_masks<word> at(const char *p) const {
        return at_each(p, std::make_index_sequence<kVectors>{});
    }

    CONF_READER_AVX2 block_masks<word> scan(const char *p) const { return at(p); }

    // The NUL bytes of the block at `p`.
    CONF_READER_AVX2 word nuls(const char *p) const {
        word bits = 0;
        for (size_t v = 0; v < kVectors; ++v) {
            bits |= bits_of(_mm256_cmpeq_epi8(load(p + v * kVector), _mm256_setzero_si256()), v);
        }
        return bits;
    }
    CONF_READER_AVX2 void feeds_add(const block_masks<word> &b) {
        counted_ += block_bits::count(b.feeds);
    }
    CONF_READER_AVX2 void feeds_stop(word /*feeds*/, word before) {
        counted_ += block_bits::count(before);
    }
    [[nodiscard]] uint32_t feeds_counted() const { return counted_; }

private:
    template <size_t... V>
    CONF_READER_AVX2 block_masks<word> at_each(const char *p,
                                               std::index_sequence<V...> /*vectors*/) const {
        block_masks<word> b{0, 0, 0, 0, 0};
        const __m256i zeros = (vector_at<V>(p + V * kVector, b) | ...);
        b.nuls_seen = static_cast<uint32_t>(_mm256_movemask_epi8(zeros));
        return b;
    }

    // Adds the vector's bits to `b` and answers its NUL bytes.
    template <size_t V>
    CONF_READER_AVX2 __m256i vector_at(const char *q, block_masks<word> &b) const {
        const __m256i bytes = load(q);
        b.separators |= bits_of(separators_at(bytes, std::make_index_sequence<Patterns>{}), V);
        b.feeds |= bits_of(_mm256_cmpeq_epi8(bytes, feed_), V);
        b.hashes |= bits_of(_mm256_cmpeq_epi8(bytes, hash_), V);
        const __m256i keys = _mm256_and_si256(_mm256_cmpeq_epi8(load(q + first_at_), first_),
                                              _mm256_cmpeq_epi8(load(q + second_at_), second_));
        b.keys |= bits_of(keys, V);
        return _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256());
    }

    template <size_t... I>
    [[nodiscard]] CONF_READER_AVX2 __m256i
    separators_at(__m256i bytes, std::index_sequence<I...> /*patterns*/) const {
        return (_mm256_cmpeq_epi8(bytes, separators_[I]) | ...);
    }

    // Plain arrays: std::array would drop the vector type's alignment attribute.
    __m256i separators_[Patterns]{};  // NOLINT(*-avoid-c-arrays)
    __m256i feed_;
    __m256i hash_;
    __m256i first_;
    __m256i second_;
    size_t first_at_;
    size_t second_at_;
    uint32_t counted_ = 0;
};

template <size_t Patterns, uint32_t Columns>
struct avx2_pass {
    CONF_READER_AVX2_ENTRY static size_t run(const char *text, const separator_set &separators,
                                             const key_probe &probe,
                                             const pass_plan<block_word> &plan, uint32_t &lines) {
        avx2_blocks<Patterns> blocks(separators, probe);
        const size_t passed = blocks_pass<Columns>(blocks, text, plan);
        lines = blocks.feeds_counted();
        return passed;
    }
};

}  // namespace

size_t blocks_pass_avx2(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines) {
    return pass_dispatch<avx2_pass>(separators.pattern_count(), columns, text, separators, probe,
                                    plan, lines);
}

}  // namespace conf_reader_impl

#else

namespace conf_reader_impl {

// No vector unit in this build: the pass is never asked for.
size_t blocks_pass_avx2(const char * /*text*/, const separator_set & /*separators*/,
                        const key_probe & /*probe*/, const pass_plan<block_word> & /*plan*/,
                        uint32_t /*columns*/, uint32_t &lines) {
    lines = 0;
    return 0;
}

}  // namespace conf_reader_impl

#endif

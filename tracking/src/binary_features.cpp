/*
 * Sets up ORB, evens out local contrast and finds nearest descriptors by Hamming distance.
 * match_nearest checks its input, packs both matrices into 64-bit words and hands them to one of
 * three kernels. The kernels differ only in how they count bits: each offers the rows of a range
 * in ascending order to a fresh Nearest, so the results do not depend on the processor. They check
 * no bounds themselves and rely on match_nearest for that.
 */
#include "binary_features.h"

#include <cstring>
#include <immintrin.h>
#include <opencv2/imgproc.hpp>

namespace tracking {

cv::Ptr<cv::ORB> make_orb(int max_features, int levels, float scale_factor, int fast_threshold) {
  // The two-point comparison (the 2) gives descriptors whose differing bits can be counted one by
  // one, which the matching below depends on.
  return cv::ORB::create(max_features, scale_factor, levels, kOrbPatch - 12, 0, 2, cv::ORB::HARRIS_SCORE, kOrbPatch,
                         fast_threshold);
}

void normalise_contrast(const cv::Mat& gray, cv::Mat& out) {
  // One instance per thread, since apply works in buffers kept inside the object.
  static thread_local cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.5, cv::Size(8, 8));
  clahe->apply(gray, out);
}

namespace {

// Keeps the nearest row of a range and the nearest row of another place.
struct Nearest {
  // Two 256-bit rows differ in at most 256 bits, so 257 loses to any real row and the first offer
  // always sets row.
  int best = 257, row = -1, other = 257;
  // Keeps other as the smallest distance outside the cluster of row. Offers of 40 (cluster 1), 30
  // (1) and 35 (2) give best 30, other 35; a further 20 (2) gives best 20, other 30. On equal
  // distances the earlier row stays.
  void offer(int d, int j, const int* cluster) {
    if (d < best) {
      // The old best is never larger than other, so it can replace it without a comparison. If it
      // shares the new row's cluster, other already belongs to a different one and stays.
      if (row >= 0 && cluster[row] != cluster[j]) other = best;
      best = d, row = j;
    } else if (d < other && cluster[j] != cluster[row]) {
      other = d;
    }
  }
};

void nearest_scalar(const uint64_t* q, int nq, const uint64_t* t, const int* cluster, const RowRange* ranges, int nranges,
                    NearestPair* out) {
  for (int i = 0; i < nq; ++i) {
    // A descriptor is four words, 32 bytes.
    const uint64_t* a = q + 4 * i;
    for (int r = 0; r < nranges; ++r) {
      Nearest n;
      for (int j = ranges[r].begin; j < ranges[r].end; ++j) {
        const uint64_t* b = t + 4 * j;
        n.offer(__builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]) + __builtin_popcountll(a[2] ^ b[2]) +
                    __builtin_popcountll(a[3] ^ b[3]),
                j, cluster);
      }
      // An empty range writes row -1 with both distances 257. The cast makes the index product
      // size_t rather than int.
      out[static_cast<size_t>(i) * nranges + r] = {n.row, n.best, n.other};
    }
  }
}

// The same with the popcount instruction.
__attribute__((target("popcnt"))) void nearest_popcnt(const uint64_t* q, int nq, const uint64_t* t, const int* cluster,
                                                      const RowRange* ranges, int nranges, NearestPair* out) {
  // Same loop as nearest_scalar, and a change to one belongs in the other. The target attribute
  // lets the compiler use the popcnt instruction here, so this must run only on processors that
  // have it.
  for (int i = 0; i < nq; ++i) {
    const uint64_t* a = q + 4 * i;
    for (int r = 0; r < nranges; ++r) {
      Nearest n;
      for (int j = ranges[r].begin; j < ranges[r].end; ++j) {
        const uint64_t* b = t + 4 * j;
        n.offer(__builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]) + __builtin_popcountll(a[2] ^ b[2]) +
                    __builtin_popcountll(a[3] ^ b[3]),
                j, cluster);
      }
      out[static_cast<size_t>(i) * nranges + r] = {n.row, n.best, n.other};
    }
  }
}

// AVX2: a row in one register, bits counted by nibble lookup.
__attribute__((target("avx2"))) inline int distance_avx2(__m256i a, const uint64_t* row) {
  // Entry n is the number of set bits in n. The table is there twice because the shuffle looks up
  // within each 128-bit half.
  const __m256i lut = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2,
                                       3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0f);
  const __m256i x = _mm256_xor_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)));
  // Adds the counts of both nibbles of each byte: 0xB7 gives 3 + 3 = 6. The shift works on 16-bit
  // units and drags in bits of the neighbouring byte, which the mask removes.
  const __m256i c = _mm256_add_epi8(_mm256_shuffle_epi8(lut, _mm256_and_si256(x, low)),
                                    _mm256_shuffle_epi8(lut, _mm256_and_si256(_mm256_srli_epi16(x, 4), low)));
  // Sums each group of eight byte counts into a 64-bit lane; the four lanes are then added up.
  const __m256i s = _mm256_sad_epu8(c, _mm256_setzero_si256());
  const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return static_cast<int>(_mm_cvtsi128_si64(h) + _mm_extract_epi64(h, 1));
}

__attribute__((target("avx2"))) void nearest_avx2(const uint64_t* q, int nq, const uint64_t* t, const int* cluster,
                                                  const RowRange* ranges, int nranges, NearestPair* out) {
  for (int i = 0; i < nq; ++i) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 4 * i));
    for (int r = 0; r < nranges; ++r) {
      Nearest n;
      for (int j = ranges[r].begin; j < ranges[r].end; ++j) n.offer(distance_avx2(a, t + 4 * j), j, cluster);
      out[static_cast<size_t>(i) * nranges + r] = {n.row, n.best, n.other};
    }
  }
}

// Copies row by row because a matrix may have padding between rows. Each row must hold 32 bytes,
// which match_nearest asserts before calling.
std::vector<uint64_t> packed(const cv::Mat& m) {
  std::vector<uint64_t> v(static_cast<size_t>(m.rows) * 4);
  for (int r = 0; r < m.rows; ++r) std::memcpy(&v[static_cast<size_t>(r) * 4], m.ptr(r), 32);
  return v;
}

}  // namespace

bool bit_count_available(BitCount b) {
  switch (b) {
    case BitCount::Avx2: return __builtin_cpu_supports("avx2");
    case BitCount::Popcnt: return __builtin_cpu_supports("popcnt");
    default: return true;
  }
}

std::vector<NearestPair> match_nearest(const cv::Mat& query, const cv::Mat& train, const std::vector<int>& cluster,
                                       const std::vector<RowRange>& ranges, BitCount how) {
  // Starts out as "no row" everywhere, which is also the answer for empty input.
  std::vector<NearestPair> out(static_cast<size_t>(query.rows) * ranges.size());
  if (query.empty() || train.empty() || ranges.empty()) return out;
  CV_Assert(query.cols == kDescriptorBytes && train.cols == kDescriptorBytes && static_cast<int>(cluster.size()) == train.rows);
  // The kernels index train rows and clusters straight from these ranges. An empty range (begin
  // equal to end) is allowed.
  for (const RowRange& r : ranges) CV_Assert(r.begin >= 0 && r.begin <= r.end && r.end <= train.rows);
  const std::vector<uint64_t> q = packed(query), t = packed(train);
  if (how == BitCount::Best)
    how = bit_count_available(BitCount::Avx2) ? BitCount::Avx2 : bit_count_available(BitCount::Popcnt) ? BitCount::Popcnt : BitCount::Plain;
  // A kernel asked for by name may be missing on this processor; failing here comes before an
  // illegal instruction would.
  CV_Assert(bit_count_available(how));
  auto* fn = how == BitCount::Avx2 ? nearest_avx2 : how == BitCount::Popcnt ? nearest_popcnt : nearest_scalar;
  fn(q.data(), query.rows, t.data(), cluster.data(), ranges.data(), static_cast<int>(ranges.size()), out.data());
  return out;
}

}  // namespace tracking

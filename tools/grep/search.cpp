#include "tools/grep/search.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include <unistd.h>

#include "tools/common/cp437.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TVGREP_X86 1
#endif

namespace tvgrep {

namespace {

struct Tables {
  uint8_t lower[256];
  bool word[256];
  uint8_t rank[256];  // how common a byte is in text and source code; 0 = rarest
};

constexpr Tables makeTables() {
  Tables t{};
  for (int c = 0; c < 256; ++c) {
    t.lower[c] = uint8_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
    t.word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c >= 0x80;
    t.rank[c] = 0;
  }
  // Most common first; what is not listed counts as rarest.
  const char order[] =
      " etainosrlcdu_hmpf\n\tgbyvwk(),;.*=x0-1/>\"<2:ETSAIRNOCLD+#PMq[]{}&3zjF48G5B69U7HV!"
      "WKYXJZQ%'|\\?@$^~`\r";
  int n = int(sizeof order) - 1;
  for (int i = 0; i < n; ++i) t.rank[uint8_t(order[i])] = uint8_t(n + 1 - i);
  return t;
}

constexpr Tables kTables = makeTables();

inline bool verify(const Needle& n, const uint8_t* data, size_t size, size_t s) {
  const size_t len = n.text.size();
  const auto* want = reinterpret_cast<const uint8_t*>(n.text.data());
  if (n.ignoreCase) {
    for (size_t k = 0; k < len; ++k) {
      if (kTables.lower[data[s + k]] != want[k]) return false;
    }
  } else if (std::memcmp(data + s, want, len) != 0) {
    return false;
  }
  if (n.wholeWord) {
    if (s > 0 && kTables.word[data[s - 1]]) return false;
    if (s + len < size && kTables.word[data[s + len]]) return false;
  }
  return true;
}

size_t findScalar(const Needle& n, const uint8_t* data, size_t size, size_t from, size_t to) {
  for (size_t s = from; s < to; ++s) {
    if (uint8_t(data[s + n.offset1] | n.fold1) == n.want1 &&
        uint8_t(data[s + n.offset2] | n.fold2) == n.want2 && verify(n, data, size, s)) {
      return s;
    }
  }
  return npos;
}

#ifdef TVGREP_X86

// Candidates at base + bit for each set bit of mask; the first verified one wins.
inline size_t verifyMask(const Needle& n, const uint8_t* data, size_t size, size_t base,
                         uint32_t mask) {
  while (mask != 0) {
    size_t s = base + size_t(__builtin_ctz(mask));
    if (verify(n, data, size, s)) return s;
    mask &= mask - 1;
  }
  return npos;
}

// The two-byte filter: bit k of at(s) is set when start s + k passes it.
struct Filter128 {
  __m128i want1, want2, fold1, fold2;
  const uint8_t* p1;
  const uint8_t* p2;
  __attribute__((target("sse2"))) Filter128(const Needle& n, const uint8_t* data)
      : want1(_mm_set1_epi8(char(n.want1))), want2(_mm_set1_epi8(char(n.want2))),
        fold1(_mm_set1_epi8(char(n.fold1))), fold2(_mm_set1_epi8(char(n.fold2))),
        p1(data + n.offset1), p2(data + n.offset2) {}
  __attribute__((target("sse2"))) uint32_t at(size_t s) const {
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + s)), fold1);
    __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + s)), fold2);
    return uint32_t(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, want1), _mm_cmpeq_epi8(b, want2))));
  }
};

struct Filter256 {
  __m256i want1, want2, fold1, fold2;
  const uint8_t* p1;
  const uint8_t* p2;
  __attribute__((target("avx2"))) Filter256(const Needle& n, const uint8_t* data)
      : want1(_mm256_set1_epi8(char(n.want1))), want2(_mm256_set1_epi8(char(n.want2))),
        fold1(_mm256_set1_epi8(char(n.fold1))), fold2(_mm256_set1_epi8(char(n.fold2))),
        p1(data + n.offset1), p2(data + n.offset2) {}
  __attribute__((target("avx2"))) uint32_t at(size_t s) const {
    __m256i a =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + s)), fold1);
    __m256i b =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + s)), fold2);
    return uint32_t(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, want1), _mm256_cmpeq_epi8(b, want2))));
  }
};

__attribute__((target("sse2"))) size_t findSse2(const Needle& n, const uint8_t* data,
                                                size_t size, size_t from, size_t to) {
  constexpr size_t W = 16;
  if (to - from < W) return findScalar(n, data, size, from, to);
  const Filter128 f(n, data);
  size_t s = from;
  for (; s + W <= to; s += W) {
    if (uint32_t mask = f.at(s)) {
      size_t hit = verifyMask(n, data, size, s, mask);
      if (hit != npos) return hit;
    }
  }
  if (s < to) {
    // The last vector overlaps the one before; drop the starts already seen.
    size_t base = to - W;
    uint32_t mask = f.at(base) & ~((1u << (s - base)) - 1);
    return verifyMask(n, data, size, base, mask);
  }
  return npos;
}

__attribute__((target("avx2"))) size_t findAvx2(const Needle& n, const uint8_t* data,
                                                size_t size, size_t from, size_t to) {
  constexpr size_t W = 32;
  if (to - from < W) return findSse2(n, data, size, from, to);
  const Filter256 f(n, data);
  size_t s = from;
  // Two vectors a round: a rare text leaves both masks empty, one test for both.
  for (; s + 2 * W <= to; s += 2 * W) {
    uint32_t lo = f.at(s), hi = f.at(s + W);
    if ((lo | hi) != 0) {
      size_t hit = verifyMask(n, data, size, s, lo);
      if (hit != npos) return hit;
      hit = verifyMask(n, data, size, s + W, hi);
      if (hit != npos) return hit;
    }
  }
  for (; s + W <= to; s += W) {
    if (uint32_t mask = f.at(s)) {
      size_t hit = verifyMask(n, data, size, s, mask);
      if (hit != npos) return hit;
    }
  }
  if (s < to) {
    size_t base = to - W;
    uint32_t shift = uint32_t(s - base);
    uint32_t mask = f.at(base) & ~uint32_t((uint64_t(1) << shift) - 1);
    return verifyMask(n, data, size, base, mask);
  }
  return npos;
}

#endif  // TVGREP_X86

long readFd(void* context, uint8_t* buf, size_t cap) {
  int fd = *static_cast<int*>(context);
  for (;;) {
    ssize_t got = ::read(fd, buf, cap);
    if (got >= 0) return long(got);
    if (errno == EINTR) continue;
    // A FIFO swapped in after the directory was read: opened without blocking, it
    // reads as empty rather than hanging.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

}  // namespace

SimdLevel bestSimdLevel() {
#ifdef TVGREP_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SimdLevel::avx2;
  if (__builtin_cpu_supports("sse2")) return SimdLevel::sse2;
#endif
  return SimdLevel::scalar;
}

bool isWordByte(uint8_t c) { return kTables.word[c]; }

Needle makeNeedle(std::string_view text, bool ignoreCase, bool wholeWord) {
  Needle n;
  n.ignoreCase = ignoreCase;
  n.wholeWord = wholeWord;
  n.text.assign(text);
  if (ignoreCase) {
    for (char& c : n.text) c = char(kTables.lower[uint8_t(c)]);
  }
  auto rankAt = [&](size_t i) {
    uint8_t c = uint8_t(n.text[i]);
    uint8_t r = kTables.rank[c];
    if (ignoreCase && c >= 'a' && c <= 'z') {
      // Both cases pass the filter: as common as the two together, roughly.
      uint8_t upper = kTables.rank[uint8_t(c - 32)];
      r = uint8_t(r > upper ? r : upper);
      if (r < 255) ++r;
    }
    return r;
  };
  size_t best = 0;
  for (size_t i = 1; i < n.text.size(); ++i) {
    if (rankAt(i) < rankAt(best)) best = i;
  }
  size_t second = best;
  for (size_t i = 0; i < n.text.size(); ++i) {
    if (i == best) continue;
    // Among equally rare bytes prefer one of another value: "aa" filters nothing new.
    if (second == best || rankAt(i) < rankAt(second) ||
        (rankAt(i) == rankAt(second) && n.text[second] == n.text[best] &&
         n.text[i] != n.text[best])) {
      second = i;
    }
  }
  n.offset1 = best;
  n.offset2 = second;
  auto foldOf = [&](size_t i) {
    char c = n.text[i];
    return uint8_t(ignoreCase && c >= 'a' && c <= 'z' ? 0x20 : 0);
  };
  n.want1 = uint8_t(n.text[best]);
  n.want2 = uint8_t(n.text[second]);
  n.fold1 = foldOf(best);
  n.fold2 = foldOf(second);
  return n;
}

size_t find(const Needle& needle, const uint8_t* data, size_t size, size_t from, size_t to,
            SimdLevel level) {
  if (from >= to) return npos;
  switch (level) {
#ifdef TVGREP_X86
    case SimdLevel::avx2:
      return findAvx2(needle, data, size, from, to);
    case SimdLevel::sse2:
      return findSse2(needle, data, size, from, to);
#endif
    default:
      return findScalar(needle, data, size, from, to);
  }
}

size_t find(const Needle& needle, const uint8_t* data, size_t size) {
  static const SimdLevel level = bestSimdLevel();
  size_t len = needle.text.size();
  if (len == 0 || size < len) return npos;
  return find(needle, data, size, 0, size - len + 1, level);
}

std::vector<Needle> needlesFor(std::string_view text, bool ignoreCase, bool wholeWord) {
  std::vector<Needle> needles;
  std::string utf8 = tvtools::cp437ToUtf8(text);
  if (utf8 != text) needles.push_back(makeNeedle(utf8, ignoreCase, wholeWord));
  needles.push_back(makeNeedle(text, ignoreCase, wholeWord));
  return needles;
}

Scanner::Scanner(std::vector<Needle> needles, size_t blockSize, SimdLevel level)
    : needles_(std::move(needles)), level_(level) {
  for (const Needle& n : needles_) longest_ = n.text.size() > longest_ ? n.text.size() : longest_;
  // The carried tail sits just before the read position, so every read lands on
  // a page boundary: the kernel's copy runs markedly slower into a misaligned buffer.
  head_ = (longest_ + 1 + 4095) / 4096 * 4096;
  block_ = blockSize > 0 ? blockSize : 1;
  if (block_ >= 4096) block_ = (block_ + 4095) / 4096 * 4096;
  firstBlock_ = std::min(block_, size_t(32 * 1024));
  storage_.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, (head_ + block_ + 4095) / 4096 * 4096)));
}

bool Scanner::found(const uint8_t* data, size_t size, size_t from, size_t to) const {
  for (const Needle& n : needles_) {
    if (find(n, data, size, from, to, level_) != npos) return true;
  }
  return false;
}

bool Scanner::foundAtEnd(const uint8_t* data, size_t size, size_t from) const {
  for (const Needle& n : needles_) {
    size_t len = n.text.size();
    if (size >= len && find(n, data, size, from, size - len + 1, level_) != npos) return true;
  }
  return false;
}

Scanner::Result Scanner::scan(ReadFn read, void* context, bool shortReadEnds) {
  error_ = 0;
  if (!storage_) {
    error_ = ENOMEM;
    return Result::readError;
  }
  uint8_t* const readAt = storage_.get() + head_;
  uint8_t* data = readAt;  // the window being searched: carried tail, then new bytes
  size_t have = 0;         // bytes in the window
  size_t from = 0;         // first start not yet tried; data[from - 1] is the byte before it
  bool first = true;
  for (;;) {
    // A file that holds the text usually shows it early: the first read is
    // smaller, so such a file costs less copying.
    const size_t ask = first ? firstBlock_ : block_;
    long got = read(context, readAt, ask);
    if (got < 0) {
      error_ = errno;
      return Result::readError;
    }
    if (first) {
      first = false;
      if (got > 0 && std::memchr(readAt, 0, size_t(got)) != nullptr) return Result::binary;
    }
    have += size_t(got);
    if (got == 0 || (shortReadEnds && size_t(got) < ask)) {
      // End of file: every start left, each needle as far as it fits.
      return foundAtEnd(data, have, from) ? Result::match : Result::noMatch;
    }
    if (have > longest_) {
      // Only starts whose match and following byte are in the window: the rest
      // wait for the next block.
      size_t to = have - longest_;
      if (to > from) {
        if (found(data, have, from, to)) return Result::match;
        from = to;
      }
    }
    // Carry what the next block still needs: the untried starts and the byte before.
    size_t tailStart = from > 0 ? from - 1 : 0;
    size_t tailLen = have - tailStart;
    std::memmove(readAt - tailLen, data + tailStart, tailLen);
    data = readAt - tailLen;
    have = tailLen;
    from -= tailStart;
  }
}

Scanner::Result Scanner::scanFd(int fd, bool shortReadEnds) {
  return scan(readFd, &fd, shortReadEnds);
}

}  // namespace tvgrep

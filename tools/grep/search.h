// The literal search of grep.com: a vectorised scan for one text, with the case
// fold and the whole-word test done inside the scan, and a streaming file reader
// that stops at the first match.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvgrep {

constexpr size_t npos = size_t(-1);

enum class SimdLevel { scalar, sse2, avx2 };

// The widest level this processor runs.
SimdLevel bestSimdLevel();

// Word characters for whole-word search: ASCII letters, digits, '_' and every
// byte from 80h up (so a word never ends inside a UTF-8 or CP437 letter).
bool isWordByte(uint8_t c);

// One literal, prepared for the scan. Two of its bytes filter candidates: the
// two rarest in ordinary text, at different offsets where the text allows.
struct Needle {
  std::string text;  // with ignoreCase, ASCII letters in lower case
  bool ignoreCase = false;
  bool wholeWord = false;
  size_t offset1 = 0, offset2 = 0;
  uint8_t want1 = 0, want2 = 0;  // the filter bytes, folded
  uint8_t fold1 = 0, fold2 = 0;  // 20h where the filter byte is a letter under ignoreCase
};

// text must not be empty.
Needle makeNeedle(std::string_view text, bool ignoreCase, bool wholeWord);

// First start s in [from, to) where the needle matches data[s, s + len) and, for
// whole words, data[s - 1] and data[s + len] are no word bytes (bytes outside
// data count as boundaries). Needs to <= size - len + 1; npos when there is none.
size_t find(const Needle& needle, const uint8_t* data, size_t size, size_t from, size_t to,
            SimdLevel level);

// First match anywhere in data, at the best level.
size_t find(const Needle& needle, const uint8_t* data, size_t size);

// The needles a search text stands for: the text itself, and where it holds bytes
// from 80h up (CP437) also its UTF-8 form, UTF-8 first.
std::vector<Needle> needlesFor(std::string_view text, bool ignoreCase, bool wholeWord);

// Streams one file through a buffer it reuses from file to file. Block sizes
// other than the default are for tests.
class Scanner {
 public:
  enum class Result { noMatch, match, binary, readError };

  // Fills buf with up to cap bytes; returns the count, 0 at the end, < 0 on error
  // (with errno set).
  using ReadFn = long (*)(void* context, uint8_t* buf, size_t cap);

  explicit Scanner(std::vector<Needle> needles, size_t blockSize = 256 * 1024,
                   SimdLevel level = bestSimdLevel());

  // A file is binary when its first block read holds a NUL byte; reading stops
  // at the first match. On readError, error() is the errno. With shortReadEnds a
  // read that returns less than asked is taken as the end of the file, as it is
  // for a regular file on a local file system: that saves the read that returns 0.
  Result scan(ReadFn read, void* context, bool shortReadEnds = false);
  Result scanFd(int fd, bool shortReadEnds = false);
  int error() const { return error_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  bool found(const uint8_t* data, size_t size, size_t from, size_t to) const;
  bool foundAtEnd(const uint8_t* data, size_t size, size_t from) const;

  std::vector<Needle> needles_;
  size_t longest_ = 0;
  SimdLevel level_;
  size_t head_ = 0;   // room for the carried tail in front of each read
  size_t block_ = 0;       // bytes asked for by each read
  size_t firstBlock_ = 0;  // by the first read of a file
  std::unique_ptr<uint8_t, Free> storage_;
  int error_ = 0;
};

}  // namespace tvgrep

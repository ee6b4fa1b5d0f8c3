// Bit-vector domains: a set of integers over a fixed interval [_low, _high],
// one bit per value, bit 0 of byte 0 standing for _low. Bits of the last
// byte above _high carry no meaning and every operation ignores them.
#include "qorv_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

inline unsigned offsetOf(const Domain *d, int x) { return (unsigned)x - (unsigned)d->_low; }

// The 64 bits from byte i on; the vector is padded so that this never reads
// past its allocation.
inline unsigned long long wordAt(const Domain *d, unsigned i) {
  unsigned long long word;
  std::memcpy(&word, d->_bits + i, sizeof word);
  return word;
}

}  // namespace

// ---- Vectors kept across sessions ------------------------------------------------
//
// The vectors of variables that cs_end destroys are kept, up to a bound, for
// the variables of the next session; only small ones (up to 64 values), all
// allocated with room for 64 bits so that any kept block fits any small
// vector. Linked through _bits; released by rcsReleaseKeptStorage or exit.

namespace {

constexpr int SMALL_VECTOR_BYTES = 8;
constexpr int KEPT_VECTORS_MAX = 4096;

struct KeptVectors {
  Domain *first;
  int count;
};
KeptVectors keptVectors;

}  // namespace

void rcsKeepDomain(Domain *d) {
  if (d->_nbBytes > SMALL_VECTOR_BYTES || keptVectors.count >= KEPT_VECTORS_MAX) {
    std::free(d);
    return;
  }
  d->_bits = reinterpret_cast<unsigned char *>(keptVectors.first);
  keptVectors.first = d;
  ++keptVectors.count;
}

void rcsReleaseKeptDomains() {
  while (Domain *d = keptVectors.first) {
    keptVectors.first = reinterpret_cast<Domain *>(d->_bits);
    std::free(d);
  }
  keptVectors.count = 0;
}

namespace {

// Vectors of more than this many words get a summary: one bit per word,
// off only when the word holds no value.
constexpr unsigned SUMMARY_MIN_WORDS = 64;

inline unsigned wordCount(int nbBytes) { return ((unsigned)nbBytes + 7) >> 3; }
inline unsigned summaryWords(unsigned words) { return words > SUMMARY_MIN_WORDS ? (words + 63) >> 6 : 0; }

// Word k of the vector (bits 64k to 64k + 63); the padding reads as zeros.
inline unsigned long long alignedWord(const Domain *d, unsigned k) { return wordAt(d, k << 3); }
inline void setAlignedWord(Domain *d, unsigned k, unsigned long long w) {
  std::memcpy(d->_bits + ((size_t)k << 3), &w, sizeof w);
}

// Sets the summary bits of words [from, to] when they hold values, clears
// them otherwise.
void resummarise(Domain *d, unsigned from, unsigned to) {
  for (unsigned k = from; k <= to; ++k) {
    unsigned long long bit = 1ull << (k & 63);
    if (alignedWord(d, k))
      d->_summary[k >> 6] |= bit;
    else
      d->_summary[k >> 6] &= ~bit;
  }
}

// The first bit at or after off and at most end that is on, or -1. Whole
// words first, then, with a summary, only the words it marks (a marked word
// found empty loses its mark).
long long firstOn(Domain *d, unsigned off, unsigned end) {
  unsigned k = off >> 6, last = end >> 6;
  unsigned long long w = alignedWord(d, k) & (~0ull << (off & 63));
  if (!w) {
    if (!d->_summary) {
      do {
        if (++k > last) return -1;
      } while (!(w = alignedWord(d, k)));
    } else {
      if (++k > last) return -1;
      unsigned j = k >> 6;
      unsigned long long marks = d->_summary[j] & (~0ull << (k & 63));
      while (true) {
        while (!marks) {
          if (++j > last >> 6) return -1;
          marks = d->_summary[j];
        }
        k = (j << 6) + (unsigned)__builtin_ctzll(marks);
        if (k > last) return -1;
        if ((w = alignedWord(d, k))) break;
        d->_summary[j] &= ~(1ull << (k & 63));
        marks &= marks - 1;
      }
    }
  }
  unsigned long long found = ((unsigned long long)k << 6) + (unsigned)__builtin_ctzll(w);
  return found <= end ? (long long)found : -1;
}

// The last bit at or before off that is on, or -1: the mirror image.
long long lastOn(Domain *d, unsigned off) {
  unsigned k = off >> 6;
  unsigned long long w = alignedWord(d, k) & (~0ull >> (63 - (off & 63)));
  if (!w) {
    if (!d->_summary) {
      do {
        if (k-- == 0) return -1;
      } while (!(w = alignedWord(d, k)));
    } else {
      if (k-- == 0) return -1;
      unsigned j = k >> 6;
      unsigned long long marks = d->_summary[j] & (~0ull >> (63 - (k & 63)));
      while (true) {
        while (!marks) {
          if (j-- == 0) return -1;
          marks = d->_summary[j];
        }
        k = (j << 6) + 63 - (unsigned)__builtin_clzll(marks);
        if ((w = alignedWord(d, k))) break;
        d->_summary[j] &= ~(1ull << (k & 63));
        marks &= ~(1ull << (k & 63));
      }
    }
  }
  return ((long long)k << 6) + 63 - __builtin_clzll(w);
}

}  // namespace

Domain *rcsCreateDomain(int low, int high) {
  // The byte count is taken in 64 bits, so that any interval, up to the whole
  // 32-bit range (2^29 bytes), has a vector. The record, its bits and its
  // summary are one allocation: the bits follow the record, padded by one
  // word so that a word can be read from any byte, then the summary.
  int nbBytes = high >= low ? (int)(((long long)high - low + 8) / 8) : 0;
  unsigned words = wordCount(nbBytes), marks = summaryWords(words);
  Domain *d;
  if (nbBytes > SMALL_VECTOR_BYTES) {
    size_t bitsBytes = ((size_t)words << 3) + 8;
    d = static_cast<Domain *>(rcsAllocate(sizeof(Domain) + bitsBytes + (size_t)marks * 8));
    if (!d) return nullptr;
    d->_summary = marks ? reinterpret_cast<unsigned long long *>(reinterpret_cast<unsigned char *>(d + 1) +
                                                                 bitsBytes)
                        : nullptr;
  } else if ((d = keptVectors.first)) {
    keptVectors.first = reinterpret_cast<Domain *>(d->_bits);
    --keptVectors.count;
    d->_summary = nullptr;
  } else {
    d = static_cast<Domain *>(rcsAllocate(sizeof(Domain) + SMALL_VECTOR_BYTES + 8));
    if (!d) return nullptr;
    d->_summary = nullptr;
  }
  d->_low = low;
  d->_high = high;
  d->_nbBytes = nbBytes;
  d->_bits = reinterpret_cast<unsigned char *>(d + 1);
  std::memset(d->_bits, 0xFF, (size_t)nbBytes);
  std::memset(d->_bits + nbBytes, 0, ((size_t)words << 3) + 8 - (size_t)nbBytes);
  if (marks) {
    std::memset(d->_summary, 0xFF, (size_t)marks * 8);
    if (words & 63) d->_summary[marks - 1] = (1ull << (words & 63)) - 1;
  }
  return d;
}

void rcsClearDomain(Domain *d) {
  std::memset(d->_bits, 0, (size_t)d->_nbBytes);
  if (d->_summary) std::memset(d->_summary, 0, (size_t)summaryWords(wordCount(d->_nbBytes)) * 8);
}

void rcsDeleteDomain(Domain *d) { std::free(d); }

void rcsDomainOn(Domain *d, int x) {
  if (x < d->_low || x > d->_high) return;
  rcsBitOn(d, x);
}

void rcsDomainOff(Domain *d, int x) {
  if (x < d->_low || x > d->_high) return;
  unsigned off = offsetOf(d, x);
  d->_bits[off >> 3] &= (unsigned char)~(1u << (off & 7));
}

bool rcsDomainIsOn(Domain *d, int x) {
  if (!d) return true;
  if (x < d->_low || x > d->_high) return false;
  return rcsBitIsOn(d, x);
}

int rcsDomainCountOn(Domain *d, int a, int b) {
  if (b < a) return 0;
  if (!d) return rcsIntervalSize(a, b);
  if (b < d->_low || a > d->_high) return 0;
  unsigned f = offsetOf(d, a > d->_low ? a : d->_low);
  unsigned l = offsetOf(d, b < d->_high ? b : d->_high);
  unsigned first = f >> 6, last = l >> 6;
  unsigned long long lowMask = ~0ull << (f & 63), highMask = ~0ull >> (63 - (l & 63));
  if (first == last) return (int)rcsPopCount(alignedWord(d, first) & lowMask & highMask);
  unsigned long long n =
      rcsPopCount(alignedWord(d, first) & lowMask) + rcsPopCount(alignedWord(d, last) & highMask);
  // The words strictly between; with a summary, only those it marks.
  if (!d->_summary) {
    for (unsigned k = first + 1; k < last; ++k) n += rcsPopCount(alignedWord(d, k));
  } else {
    for (unsigned k = first + 1; k < last;) {
      unsigned long long marks = d->_summary[k >> 6] >> (k & 63);
      if (!marks) {
        k = (k | 63) + 1;
        continue;
      }
      k += (unsigned)__builtin_ctzll(marks);
      if (k < last) n += rcsPopCount(alignedWord(d, k));
      ++k;
    }
  }
  return n > INT_MAX ? INT_MAX : (int)n;  // counts of wide intervals saturate
}

int rcsDomainNextOn(Domain *d, int x) {
  if (!d || x < d->_low || x >= d->_high) return x + 1;
  long long found = firstOn(d, offsetOf(d, x) + 1, offsetOf(d, d->_high));
  return found < 0 ? x + 1 : (int)((unsigned)d->_low + (unsigned)found);
}

int rcsDomainPrevOn(Domain *d, int x) {
  if (!d || x <= d->_low || x > d->_high) return x - 1;
  long long found = lastOn(d, offsetOf(d, x) - 1);
  return found < 0 ? x - 1 : (int)((unsigned)d->_low + (unsigned)found);
}

long long rcsDomainNextOff(Domain *d, int x) {
  unsigned off = offsetOf(d, x) + 1, end = offsetOf(d, d->_high);
  unsigned k = off >> 6, last = end >> 6;
  unsigned long long w = ~alignedWord(d, k) & (~0ull << (off & 63));
  while (!w) {
    if (++k > last) return (long long)d->_high + 1;
    w = ~alignedWord(d, k);
  }
  unsigned long long found = ((unsigned long long)k << 6) + (unsigned)__builtin_ctzll(w);
  return found <= end ? (long long)d->_low + (long long)found : (long long)d->_high + 1;
}

unsigned long long rcsDomainBitsFrom(const Domain *d, long long x) {
  if (!d) return ~0ull;
  long long off = x - d->_low, span = (long long)d->_high - d->_low + 1;
  if (off >= span || off <= -64) return 0;
  unsigned long long w;
  if (off >= 0) {
    unsigned byte = (unsigned)(off >> 3), shift = (unsigned)(off & 7);
    w = wordAt(d, byte) >> shift;
    if (shift) w |= (unsigned long long)d->_bits[byte + 8] << (64 - shift);  // padding past the end
  } else {
    w = wordAt(d, 0) << (unsigned)-off;
  }
  long long left = span - off;  // values of d from x on
  return left < 64 ? w & ((1ull << left) - 1) : w;
}

void rcsDomainAndWord(Domain *d, unsigned k, unsigned long long w) {
  unsigned long long now = alignedWord(d, k) & w;
  setAlignedWord(d, k, now);
  if (!now && d->_summary) d->_summary[k >> 6] &= ~(1ull << (k & 63));
}

unsigned long long rcsDomainWord(const Domain *d, unsigned k) { return alignedWord(d, k); }

void rcsDomainSetWords(Domain *d, unsigned k, unsigned n, unsigned long long w) {
  for (unsigned i = k; i < k + n; ++i) setAlignedWord(d, i, w);
  if (d->_summary && n) resummarise(d, k, k + n - 1);
}

void rcsDomainNotInInterval(Domain *d, int a, int b) {
  if (a < d->_low) a = d->_low;
  if (b > d->_high) b = d->_high;
  rcsDomainClearWhere(d, a, b, [](long long) { return ~0ull; });
}

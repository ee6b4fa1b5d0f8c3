// Bit-vector domains: a set of integers over a fixed interval [_low, _high],
// one bit per value, bit 0 of byte 0 standing for _low. Bits of the last
// byte above _high carry no meaning and every operation ignores them.
#include "qorv_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Number of 1 bits of each byte value.
constexpr unsigned BitCount[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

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

Domain *rcsCreateDomain(int low, int high) {
  // The byte count is taken in 64 bits, so that any interval, up to the whole
  // 32-bit range (2^29 bytes), has a vector. The record and its bits are one
  // allocation: the bits follow the record, padded by one word so that a
  // word can be read from any byte.
  int nbBytes = high >= low ? (int)(((long long)high - low + 8) / 8) : 0;
  Domain *d;
  if (nbBytes > SMALL_VECTOR_BYTES) {
    d = static_cast<Domain *>(rcsAllocate(sizeof(Domain) + (size_t)nbBytes + 8));
  } else if ((d = keptVectors.first)) {
    keptVectors.first = reinterpret_cast<Domain *>(d->_bits);
    --keptVectors.count;
  } else {
    d = static_cast<Domain *>(rcsAllocate(sizeof(Domain) + SMALL_VECTOR_BYTES + 8));
  }
  if (!d) return nullptr;
  d->_low = low;
  d->_high = high;
  d->_nbBytes = nbBytes;
  d->_bits = reinterpret_cast<unsigned char *>(d + 1);
  std::memset(d->_bits, 0xFF, (size_t)nbBytes);
  std::memset(d->_bits + nbBytes, 0, 8);
  return d;
}

void rcsClearDomain(Domain *d) { std::memset(d->_bits, 0, (size_t)d->_nbBytes); }

void rcsDeleteDomain(Domain *d) { std::free(d); }

void rcsDomainOn(Domain *d, int x) {
  if (x < d->_low || x > d->_high) return;
  unsigned off = offsetOf(d, x);
  d->_bits[off >> 3] |= (unsigned char)(1u << (off & 7));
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
  unsigned first = f >> 3, last = l >> 3;
  if (l - (first << 3) < 64) {  // within one word read from byte first
    unsigned long long word = wordAt(d, first) >> (f & 7);
    unsigned width = l - f + 1;
    return (int)rcsPopCount(width == 64 ? word : word & ((1ull << width) - 1));
  }
  unsigned lowMask = (0xFFu << (f & 7)) & 0xFFu;
  unsigned highMask = 0xFFu >> (7 - (l & 7));
  if (first == last) return (int)BitCount[d->_bits[first] & lowMask & highMask];
  unsigned long long n = BitCount[d->_bits[first] & lowMask] + BitCount[d->_bits[last] & highMask];
  unsigned i = first + 1;
  for (; i + 8 <= last; i += 8) {  // whole words of the bytes strictly between
    unsigned long long word;
    std::memcpy(&word, d->_bits + i, sizeof word);
    n += rcsPopCount(word);
  }
  for (; i < last; ++i) n += BitCount[d->_bits[i]];
  return n > INT_MAX ? INT_MAX : (int)n;  // counts of wide intervals saturate
}

int rcsDomainNextOn(Domain *d, int x) {
  if (!d || x < d->_low || x >= d->_high) return x + 1;
  unsigned off = offsetOf(d, x) + 1;
  unsigned end = offsetOf(d, d->_high);
  unsigned byte = off >> 3;
  if (unsigned long long word = wordAt(d, byte) >> (off & 7)) {  // within 57 bits
    unsigned found = off + (unsigned)__builtin_ctzll(word);
    return found <= end ? (int)((unsigned)d->_low + found) : x + 1;
  }
  if (end - off < 57) return x + 1;  // the word covered every bit up to _high
  unsigned rest = (unsigned)d->_bits[byte] >> (off & 7);
  unsigned found;
  if (rest) {
    found = off + (unsigned)__builtin_ctz(rest);
  } else {
    unsigned lastByte = end >> 3;
    do {
      if (++byte > lastByte) return x + 1;
    } while (d->_bits[byte] == 0);
    found = (byte << 3) + (unsigned)__builtin_ctz(d->_bits[byte]);
  }
  return found <= end ? (int)((unsigned)d->_low + found) : x + 1;
}

int rcsDomainPrevOn(Domain *d, int x) {
  if (!d || x <= d->_low || x > d->_high) return x - 1;
  unsigned off = offsetOf(d, x) - 1;
  unsigned byte = off >> 3;
  if (off >= 56) {  // one word ending at bit off, starting at byte (off - 56) / 8
    unsigned from = (off - 56) >> 3;
    unsigned top = off - (from << 3);  // bit off within that word, 56 to 63
    unsigned long long word = wordAt(d, from) << (63 - top);
    if (word) return (int)((unsigned)d->_low + off - (unsigned)__builtin_clzll(word));
  } else {
    unsigned long long word = wordAt(d, 0) << (63 - off);
    return word ? (int)((unsigned)d->_low + off - (unsigned)__builtin_clzll(word)) : x - 1;
  }
  unsigned rest = (unsigned)d->_bits[byte] & ((2u << (off & 7)) - 1);
  while (rest == 0) {
    if (byte == 0) return x - 1;
    rest = d->_bits[--byte];
  }
  unsigned found = (byte << 3) + 31 - (unsigned)__builtin_clz(rest);
  return (int)((unsigned)d->_low + found);
}

void rcsDomainNotInInterval(Domain *d, int a, int b) {
  if (a < d->_low) a = d->_low;
  if (b > d->_high) b = d->_high;
  for (long long x = a; x <= b; ++x) rcsDomainOff(d, (int)x);
}

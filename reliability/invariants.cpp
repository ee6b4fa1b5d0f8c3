/*
 * Recounts variable state straight from the record fields and compares it with the stored bounds,
 * bit vector and count. A null _domain stands for a full interval; otherwise bit x - _low tells
 * whether x is present. checkAllVariables walks the pool and stops at the first variable that
 * checkVariable rejects, while imageOf takes a snapshot that can be compared later. Nothing here
 * changes a variable.
 */
#include "invariants.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace rel {

namespace {

// x must lie in [_low, _high], as no range is tested here. With _low = 0, x = 13 reads bit 5 of
// byte 1.
inline bool bitOn(const Domain *d, long long x) {
  long long off = x - d->_low;
  return (d->_bits[off >> 3] >> (off & 7)) & 1;
}

uint64_t wordAt(const Domain *d, long long byteIndex) {
  uint64_t w;
  // byteIndex need not be a multiple of 8, so memcpy avoids a misaligned read.
  std::memcpy(&w, d->_bits + byteIndex, sizeof w);
  return w;
}

// Number of present values of d in [a, b], a word at a time where it can.
long long countPresent(const Domain *d, long long a, long long b) {
  long long n = 0, x = a;
  while (x <= b) {
    long long off = x - d->_low;
    // A word is read only from a byte boundary and with 64 values left up to b, so the read never
    // passes b's byte.
    if ((off & 7) == 0 && x + 63 <= b) {
      n += __builtin_popcountll(wordAt(d, off >> 3));
      x += 64;
    } else {
      n += bitOn(d, x);
      ++x;
    }
  }
  return n;
}

// Calls f(x) for every absent value x of d in [a, b], skipping full words.
template <typename F> void forEachAbsent(const Domain *d, long long a, long long b, F f) {
  long long x = a;
  while (x <= b) {
    long long off = x - d->_low;
    if ((off & 7) == 0 && x + 63 <= b && wordAt(d, off >> 3) == ~uint64_t(0)) {
      x += 64;
      continue;
    }
    if (!bitOn(d, x)) f(x);
    ++x;
  }
}

}  // namespace

bool valueIn(const CSint *v, long long x) {
  if (x < v->_min || x > v->_max) return false;
  return !v->_domain || bitOn(v->_domain, x);
}

bool checkVariable(const CSint *v, char *why, size_t size) {
  if (!(v->_initMin <= v->_min && v->_min <= v->_max && v->_max <= v->_initMax)) {
    std::snprintf(why, size, "bounds out of order: init [%d, %d], now [%d, %d]", v->_initMin,
                  v->_initMax, v->_min, v->_max);
    return false;
  }
  // Widened first: the full int range has 2^32 values.
  long long expected = (long long)v->_max - v->_min + 1;
  if (const Domain *d = v->_domain) {
    // Must precede the bit reads below, which rely on this range and size. The size rounds up: [0,
    // 9] needs (9 + 8) / 8 = 2 bytes.
    if (d->_low > v->_min || d->_high < v->_max || d->_low < v->_initMin || d->_high > v->_initMax ||
        d->_nbBytes != (int)(((long long)d->_high - d->_low + 8) / 8)) {
      std::snprintf(why, size, "bit vector [%d, %d] of %d bytes on a variable [%d, %d] created over [%d, %d]",
                    d->_low, d->_high, d->_nbBytes, v->_min, v->_max, v->_initMin, v->_initMax);
      return false;
    }
    if (!bitOn(d, v->_min) || !bitOn(d, v->_max)) {
      std::snprintf(why, size, "a bound of [%d, %d] is not in the domain", v->_min, v->_max);
      return false;
    }
    expected = countPresent(d, v->_min, v->_max);
  }
  if (expected > INT_MAX) expected = INT_MAX;  // counted saturated
  if (v->_nbElements != expected) {
    std::snprintf(why, size, "_nbElements %d but the domain [%d, %d] holds %lld values",
                  v->_nbElements, v->_min, v->_max, expected);
    return false;
  }
  return true;
}

std::vector<CSint *> poolVariables() {
  std::vector<CSint *> vars;
  for (PoolChunk *chunk = _v._first; chunk; chunk = chunk->_nextChunk) {
    // _used counts across chunks: with _base 100 and _used 130, this chunk holds 30 records.
    int n = _v._used - chunk->_base;
    if (n <= 0) break;
    if (n > chunk->_capacity) n = chunk->_capacity;
    auto *records = reinterpret_cast<CSint *>(chunk->_elements);
    for (int i = 0; i < n; ++i) vars.push_back(&records[i]);
  }
  return vars;
}

bool checkAllVariables(char *why, size_t size) {
  std::vector<CSint *> vars = poolVariables();
  for (size_t i = 0; i < vars.size(); ++i) {
    char detail[200];
    if (!checkVariable(vars[i], detail, sizeof detail)) {
      std::snprintf(why, size, "variable %zu of the pool: %s", i, detail);
      return false;
    }
  }
  return true;
}

DomainImage imageOf(const CSint *v) {
  DomainImage image{v->_min, v->_max, v->_nbElements, {}};
  // Both bounds are left out; without a bit vector, holes stays empty.
  if (v->_domain)
    forEachAbsent(v->_domain, (long long)v->_min + 1, (long long)v->_max - 1,
                  [&](long long x) { image.holes.push_back((int)x); });
  return image;
}

}  // namespace rel

// Table constraint (extensional): (x0, ..., x(k-1)) is one of the listed
// tuples (cs_Table), or none of them (cs_NotInTable).
//
// Compact-table (Demeulenaere, Hartert, Lecoutre, Perez, Perron, Régin and
// Schaus, 2016; the negative form after Verhaeghe, Lecoutre and Schaus,
// 2017): the tuples still valid (each of their values in its variable's
// domain) form a reversible sparse bit-set, the current table. For each
// variable and each value it had at posting, a support bit-set marks the
// tuples holding that value, kept as its non-zero words only. A run first
// updates the table from the variables that changed: it clears the
// supports of the values removed since the last run, or keeps the union of
// the supports of the values left when those are fewer (cost proportional
// to the smaller of the two, a word per word of those supports, plus a
// word per non-zero word of the table). Then the positive table removes
// every value whose support no longer meets the table, looking first at
// the word that met it last (its residue): domain consistent. The negative
// one removes a value once the valid tuples holding it forbid every
// combination of the other variables' values (a count against the product
// of their domain sizes): domain consistent as well.
//
// Invariants of the data: a variable met twice in the scope is one
// variable here, the tuples disagreeing on it dropped and repeats merged at
// posting; the tuples are those valid at posting. present[i] holds the slots
// of variable i's values (values[valueStart[i] + slot]) the table still
// counts; after a run each value it holds is in the domain, and a positive
// table's variables take no value outside their slots. The table's
// non-zero words are words[nonZero[0 .. limit)]; zero words lie past limit
// (only limit is trailed, the order is not needed back). modified lists
// (without repeats, isModified) the variables whose events came since the
// last run; an entry left by a failed run is looked at again, harmlessly.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qorv_internal.h"

namespace {

using Word = unsigned long long;

struct TableProp {
  Propagator base;
  bool negative;
  int nbVars;
  int nbWords;
  CSint **vars;  // the distinct variables of the scope
  long long *words;  // the current table, bit t for tuple t (as long long: trailed whole)
  int *nonZero;
  ReversibleInt limit;
  Word *mask;  // scratch of nbWords words
  int *valueStart;  // nbVars + 1 entries
  int *values;      // every variable's values at posting, increasing
  // Each value's support, its non-zero words only (word supportWord[e],
  // bits supportBits[e]) for e in [supportStart[v], supportStart[v + 1]),
  // v = valueStart[i] + slot, by increasing word: memory grows with the
  // rows times the arity, not with their square.
  int *supportStart;
  int *supportWord;
  Word *supportBits;
  int *residues;  // per value: the entry of its support that met the table last
  ReversibleSparseSet *present;
  int *delta;  // scratch: the slots one variable lost
  int *modified;
  int nbModified;
  unsigned char *isModified;
};

Word tableWord(const TableProp *d, int w) { return (Word)d->words[w]; }

// Value slot of variable i, as an index of the value arrays.
int valueIndex(const TableProp *d, int i, int slot) { return d->valueStart[i] + slot; }

void clearMask(TableProp *d) {
  for (int k = 0, n = d->limit.get(); k < n; ++k) d->mask[d->nonZero[k]] = 0;
}

void addToMask(TableProp *d, int v) {
  for (int e = d->supportStart[v]; e < d->supportStart[v + 1]; ++e)
    d->mask[d->supportWord[e]] |= d->supportBits[e];
}

// Keeps in the table only the tuples the mask holds (its complement when
// clear); false on no memory.
bool intersectWithMask(TableProp *d, bool clear) {
  int n = d->limit.get();
  for (int k = n - 1; k >= 0; --k) {
    int w = d->nonZero[k];
    Word old = tableWord(d, w), kept = old & (clear ? ~d->mask[w] : d->mask[w]);
    if (kept == old) continue;
    if (!rcsTrailLong(&d->words[w], (long long)kept)) return false;
    if (kept == 0) {
      d->nonZero[k] = d->nonZero[n - 1];
      d->nonZero[n - 1] = w;
      --n;
    }
  }
  return d->limit.set(n);
}

// The slots variable i lost since the last run leave present[i] and their
// tuples the table. False on no memory.
bool updateFrom(TableProp *d, int i, bool &changed) {
  ReversibleSparseSet &p = d->present[i];
  CSint *x = d->vars[i];
  changed = false;
  // A positive table's variable takes only values of its slots.
  if (!d->negative && x->_nbElements == p.size()) return true;
  int lost = 0;
  for (int s = p.size() - 1; s >= 0; --s) {
    int slot = p[s];
    if (rcsIsIn(x, d->values[d->valueStart[i] + slot])) continue;
    d->delta[lost++] = slot;
    if (!p.remove(slot)) return false;
  }
  if (lost == 0) return true;
  changed = true;
  clearMask(d);
  bool incremental = lost < p.size();
  if (incremental)
    for (int s = 0; s < lost; ++s) addToMask(d, valueIndex(d, i, d->delta[s]));
  else
    for (int s = 0; s < p.size(); ++s) addToMask(d, valueIndex(d, i, p[s]));
  return intersectWithMask(d, incremental);
}

// Whether value v's support meets the table, its residue tried first and
// moved to the entry found.
bool supported(TableProp *d, int v) {
  int &residue = d->residues[v];
  if (tableWord(d, d->supportWord[residue]) & d->supportBits[residue]) return true;
  for (int e = d->supportStart[v]; e < d->supportStart[v + 1]; ++e)
    if (tableWord(d, d->supportWord[e]) & d->supportBits[e]) {
      residue = e;
      return true;
    }
  return false;
}

// How many valid tuples hold value v.
long long validCount(const TableProp *d, int v) {
  long long count = 0;
  for (int e = d->supportStart[v]; e < d->supportStart[v + 1]; ++e)
    count += rcsPopCount(tableWord(d, d->supportWord[e]) & d->supportBits[e]);
  return count;
}

// The number of combinations of the other variables' values, saturated
// past cap.
long long othersProduct(const TableProp *d, int i, long long cap) {
  long long product = 1;
  for (int j = 0; j < d->nbVars && product <= cap; ++j) {
    long long n = j == i ? 1 : d->vars[j]->_nbElements;
    product = product > cap / n ? cap + 1 : product * n;
  }
  return product;
}

PropagatorStatus tablePropagate(Propagator *p) {
  auto *d = reinterpret_cast<TableProp *>(p);
  int changedVars = 0, lastChanged = -1;
  for (int k = 0; k < d->nbModified; ++k) {
    int i = d->modified[k];
    bool changed;
    if (!updateFrom(d, i, changed)) return RCS_PROP_FAILED;
    if (changed) {
      ++changedVars;
      lastChanged = i;
    }
  }
  for (int k = 0; k < d->nbModified; ++k) d->isModified[d->modified[k]] = 0;
  d->nbModified = 0;
  if (d->limit.get() == 0) return d->negative ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
  long long valid = 64LL * d->limit.get();
  for (int i = 0; i < d->nbVars; ++i) {
    // The only variable that changed keeps its values' supports: the tuples
    // that went held none of them.
    if (!d->negative && changedVars == 1 && i == lastChanged) continue;
    ReversibleSparseSet &present = d->present[i];
    if (!d->negative && present.size() <= 1) continue;
    // A negative table forbids a value once its valid tuples cover every
    // combination of the others; with fewer valid tuples, none is.
    long long combinations = d->negative ? othersProduct(d, i, valid) : 0;
    if (d->negative && combinations > valid) continue;
    for (int s = present.size() - 1; s >= 0; --s) {
      int slot = present[s];
      int v = valueIndex(d, i, slot);
      if (d->negative ? validCount(d, v) < combinations : supported(d, v)) continue;
      // A positive table's value goes with no valid tuple; a negative
      // table's takes its tuples out below.
      if (!rcsRemoveValue(d->vars[i], d->values[d->valueStart[i] + slot]) ||
          (!d->negative && !present.remove(slot)))
        return RCS_PROP_FAILED;
    }
    // The next variables' counts must not see tuples this one lost.
    bool changed;
    if (d->negative && !updateFrom(d, i, changed)) return RCS_PROP_FAILED;
  }
  // Removing a value with no valid tuple leaves the positive table as it
  // is; the negative one counts domain sizes, which its removals change.
  return d->negative ? RCS_PROP_NOFIX : RCS_PROP_FIX;
}

RcsAdvice tableAdvise(Propagator *p, CSint *, int position, unsigned, int, int) {
  auto *d = reinterpret_cast<TableProp *>(p);
  if (!d->isModified[position]) {
    d->isModified[position] = 1;
    d->modified[d->nbModified++] = position;
  }
  return RCS_ADVICE_SCHEDULE;
}

void tableDestroy(Propagator *p) {
  auto *d = reinterpret_cast<TableProp *>(p);
  if (d->present)
    for (int i = 0; i < d->nbVars; ++i) rcsFreeSparseSet(&d->present[i]);
  void *owned[] = {d->vars,         d->words,       d->nonZero,     d->mask,
                   d->valueStart,   d->values,      d->supportStart, d->supportWord,
                   d->supportBits,  d->residues,    d->present,     d->delta,
                   d->modified,     d->isModified};
  for (void *a : owned) std::free(a);
}

const PropagatorClass Ptable = {tablePropagate, tableAdvise, tableDestroy};

// ---- Posting -------------------------------------------------------------------------

// The scope reduced to distinct variables, and the tuples valid in the
// current domains, agreeing on repeated variables, without repeats.
struct Scope {
  CSint *const *x;
  int arity;
  const int *tuples;
  int *firstAt;  // per distinct variable: its first position in the scope
  int *varOf;    // per position: its distinct variable
  int nbVars;
  int *rows;  // the kept tuples' indices in tuples
  int nbRows;

  int at(int row, int i) const { return tuples[(size_t)row * arity + firstAt[i]]; }

  bool valid(int row) const {
    const int *t = tuples + (size_t)row * arity;
    for (int k = 0; k < arity; ++k)
      if (!rcsIsIn(x[k], t[k]) || t[k] != t[firstAt[varOf[k]]]) return false;
    return true;
  }

  void reduce(int nbTuples) {
    nbVars = 0;
    for (int k = 0; k < arity; ++k) {
      int i = 0;
      while (i < nbVars && x[firstAt[i]] != x[k]) ++i;
      if (i == nbVars) firstAt[nbVars++] = k;
      varOf[k] = i;
    }
    nbRows = 0;
    for (int t = 0; t < nbTuples; ++t)
      if (valid(t)) rows[nbRows++] = t;
    auto less = [this](int a, int b) {
      for (int i = 0; i < nbVars; ++i)
        if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
      return false;
    };
    std::sort(rows, rows + nbRows, less);
    int kept = 0;
    for (int r = 0; r < nbRows; ++r)
      if (kept == 0 || less(rows[kept - 1], rows[r])) rows[kept++] = rows[r];
    nbRows = kept;
  }
};

// Each variable's values over the kept tuples: their numbers into
// d->valueStart when d->values is null, else the values themselves, each
// variable of a positive table narrowed to them. False when narrowing fails
// (or runs out of memory).
bool collectValues(TableProp *d, const Scope &sc, int *scratch) {
  d->valueStart[0] = 0;
  for (int i = 0; i < sc.nbVars; ++i) {
    for (int r = 0; r < sc.nbRows; ++r) scratch[r] = sc.at(sc.rows[r], i);
    std::sort(scratch, scratch + sc.nbRows);
    int distinct = (int)(std::unique(scratch, scratch + sc.nbRows) - scratch);
    if (!d->values) {
      d->valueStart[i + 1] = d->valueStart[i] + distinct;
      continue;
    }
    std::memcpy(d->values + d->valueStart[i], scratch, (size_t)distinct * sizeof(int));
    if (!d->negative && cs_InArray(sc.x[sc.firstAt[i]], scratch, distinct) != 1) return false;
  }
  return true;
}

// The index of the value row r holds for variable i.
int valueOfRow(const TableProp *d, const Scope &sc, int r, int i) {
  const int *first = d->values + d->valueStart[i], *last = d->values + d->valueStart[i + 1];
  return (int)(std::lower_bound(first, last, sc.at(sc.rows[r], i)) - d->values);
}

// The supports of the kept tuples, each residue at its first entry, and
// the table full; false on no memory. The residues serve first as each
// value's last word seen, then as its last entry written.
bool fillSupports(TableProp *d, const Scope &sc) {
  int slots = d->valueStart[sc.nbVars];
  for (int v = 0; v < slots; ++v) {
    d->residues[v] = -1;
    d->supportStart[v + 1] = 0;
  }
  d->supportStart[0] = 0;
  for (int r = 0; r < sc.nbRows; ++r)
    for (int i = 0; i < sc.nbVars; ++i) {
      int v = valueOfRow(d, sc, r, i);
      if (d->residues[v] != r >> 6) {
        d->residues[v] = r >> 6;
        ++d->supportStart[v + 1];
      }
    }
  for (int v = 0; v < slots; ++v) d->supportStart[v + 1] += d->supportStart[v];
  size_t entries = (size_t)d->supportStart[slots];
  d->supportWord = rcsAllocateArray<int>(entries);
  d->supportBits = rcsAllocateArray<Word>(entries);
  if (!d->supportWord || !d->supportBits) return false;
  for (int v = 0; v < slots; ++v) d->residues[v] = d->supportStart[v] - 1;
  for (int r = 0; r < sc.nbRows; ++r)
    for (int i = 0; i < sc.nbVars; ++i) {
      int v = valueOfRow(d, sc, r, i), &e = d->residues[v];
      if (e < d->supportStart[v] || d->supportWord[e] != r >> 6) {
        d->supportWord[++e] = r >> 6;
        d->supportBits[e] = 0;
      }
      d->supportBits[e] |= 1ull << (r & 63);
    }
  for (int v = 0; v < slots; ++v) d->residues[v] = d->supportStart[v];
  for (int w = 0; w < d->nbWords; ++w) {
    int bits = std::min(64, sc.nbRows - 64 * w);
    d->words[w] = (long long)(bits == 64 ? ~0ull : (1ull << bits) - 1);
    d->nonZero[w] = w;
  }
  d->limit._value = d->nbWords;
  return true;
}

// Fills the block from the reduced scope; false on no memory or when
// narrowing a positive table's variables fails.
bool buildTable(TableProp *d, const Scope &sc) {
  int n = sc.nbVars;
  d->nbVars = n;
  d->nbWords = (sc.nbRows + 63) / 64;
  d->vars = rcsAllocateArray<CSint *>((size_t)n);
  d->valueStart = rcsAllocateArray<int>((size_t)n + 1);
  d->present = rcsAllocateArray<ReversibleSparseSet>((size_t)n, true);
  d->modified = rcsAllocateArray<int>((size_t)n);
  d->isModified = rcsAllocateArray<unsigned char>((size_t)n);
  d->words = rcsAllocateArray<long long>((size_t)d->nbWords);
  d->nonZero = rcsAllocateArray<int>((size_t)d->nbWords);
  d->mask = rcsAllocateArray<Word>((size_t)d->nbWords);
  int *scratch = rcsAllocateArray<int>((size_t)sc.nbRows);
  bool ok = d->vars && d->valueStart && d->present && d->modified && d->isModified && d->words &&
            d->nonZero && d->mask && scratch;
  if (ok) {
    collectValues(d, sc, scratch);
    size_t slots = (size_t)d->valueStart[n];
    d->values = rcsAllocateArray<int>(slots);
    d->residues = rcsAllocateArray<int>(slots);
    d->supportStart = rcsAllocateArray<int>(slots + 1);
    ok = d->values && d->residues && d->supportStart && collectValues(d, sc, scratch);
  }
  int widest = 0;
  for (int i = 0; ok && i < n; ++i) {
    int count = d->valueStart[i + 1] - d->valueStart[i];
    widest = std::max(widest, count);
    ok = rcsInitSparseSet(&d->present[i], count);
    d->vars[i] = sc.x[sc.firstAt[i]];
    d->modified[i] = i;
    d->isModified[i] = 1;
  }
  d->nbModified = n;
  d->delta = ok ? rcsAllocateArray<int>((size_t)widest) : nullptr;
  std::free(scratch);
  return d->delta && fillSupports(d, sc);
}

// The constructor shared by both forms, under the public function's posting.
bool postTable(ConstraintPosting &posting, CSint *const *x, int arity, const int *tuples,
               int nbTuples, bool negative) {
  if (arity < 0 || nbTuples < 0 || !rcsValidArray(x, arity) ||
      (arity > 0 && nbTuples > 0 && !tuples))
    return rcsArgumentError();
  // No variable: the one empty tuple, listed or not.
  if (arity == 0) return (nbTuples > 0) != negative;
  Scope sc{x, arity, tuples, rcsAllocateArray<int>((size_t)arity), rcsAllocateArray<int>((size_t)arity),
           0, rcsAllocateArray<int>((size_t)nbTuples), 0};
  bool posted = false;
  if (sc.firstAt && sc.varOf && sc.rows) {
    sc.reduce(nbTuples);
    if (sc.nbRows == 0) {
      posted = negative;
    } else {
      auto *d = rcsNewPropagator<TableProp>();
      if (d) {
        d->negative = negative;
        if (!buildTable(d, sc)) {
          tableDestroy(&d->base);
          std::free(d);
          d = nullptr;
        }
      }
      Subscription subs[] = {{d ? d->vars : x, d ? d->nbVars : 1, RCS_ON_DOMAIN, 0}};
      posted = posting.post(d ? &d->base : nullptr, &Ptable, RCS_COST_LINEAR, subs, 1) &&
               rcsPropagateScheduled();
    }
  }
  std::free(sc.firstAt);
  std::free(sc.varOf);
  std::free(sc.rows);
  return posted;
}

}  // namespace

bool cs_Table(CSint **x, int arity, const int *tuples, int nbTuples) {
  ConstraintPosting posting("cs_Table");
  return postTable(posting, x, arity, tuples, nbTuples, false);
}

bool cs_NotInTable(CSint **x, int arity, const int *tuples, int nbTuples) {
  ConstraintPosting posting("cs_NotInTable");
  return postTable(posting, x, arity, tuples, nbTuples, true);
}

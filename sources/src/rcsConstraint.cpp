// Constraint records, their naming infos and their links in the watched
// variables' lists. A record lives while a link holds it; the last link to
// go releases its data (through the destructor) and its hold on the info.
#include "qorv_internal.h"

#include <cstdlib>
#include <cstring>

bool Ptrue(CSint *, ConstraintLink *, int, int) { return true; }

// ---- Record storage -----------------------------------------------------------
//
// Constraint records and links are taken from slabs of fixed-size slots and
// given back to a free list, so that posting and undoing constraints (as a
// search does at every level) costs no call to the allocator once the slabs
// cover the high-water mark. The slabs go at cs_end, after every link, but
// for one of each kind, kept for the next session.

namespace {

template <typename T> class Slab {
 public:
  T *take() {
    if (free_) {
      Slot *s = free_;
      free_ = s->next;
      return &s->value;
    }
    if (!chunk_ || used_ == SLOTS) {
      Chunk *chunk = kept_;
      kept_ = nullptr;
      if (!chunk && !(chunk = static_cast<Chunk *>(rcsAllocate(sizeof(Chunk))))) return nullptr;
      chunk->previous = chunk_;
      chunk_ = chunk;
      used_ = 0;
    }
    return &chunk_->slots[used_++].value;
  }

  void give(T *p) {
    Slot *s = reinterpret_cast<Slot *>(p);
    s->next = free_;
    free_ = s;
  }

  // Releases every chunk but one, which the next session takes first.
  void release() {
    while (chunk_) {
      Chunk *previous = chunk_->previous;
      if (kept_)
        std::free(chunk_);
      else
        kept_ = chunk_;
      chunk_ = previous;
    }
    free_ = nullptr;
    used_ = 0;
  }

  void releaseKept() {
    std::free(kept_);
    kept_ = nullptr;
  }

 private:
  union Slot {
    T value;
    Slot *next;
  };
  static constexpr int SLOTS = 1023;
  struct Chunk {
    Chunk *previous;
    Slot slots[SLOTS];
  };
  Chunk *chunk_ = nullptr;
  int used_ = 0;
  Slot *free_ = nullptr;
  Chunk *kept_ = nullptr;  // not in use: outlives cs_end
};

// The module's state: empty while the library is not initialised.
struct RecordStorage {
  Slab<Constraint> constraints;
  Slab<ConstraintLink> links;
};
RecordStorage storage;

}  // namespace

void rcsReleaseConstraintStorage() {
  storage.constraints.release();
  storage.links.release();
}

void rcsReleaseKeptConstraintStorage() {
  storage.constraints.releaseKept();
  storage.links.releaseKept();
}

ConstraintInfo *rcsCreateConstraintInfo(const char *name, const char *locator) {
  if (!locator) locator = "";
  size_t len = std::strlen(locator);
  auto *info = static_cast<ConstraintInfo *>(rcsAllocate(sizeof(ConstraintInfo) + len + 1));
  if (!info) return nullptr;
  info->_refCount = 0;
  info->_name = name;
  std::memcpy(info->_locator, locator, len + 1);
  return info;
}

void rcsReleaseConstraintInfo(ConstraintInfo *info) {
  if (info->_refCount <= 1)
    std::free(info);
  else
    --info->_refCount;
}

Constraint *rcsCreateConstraint(ConstraintInfo *info, void *data, const EventHandlerTable *handlers) {
  Constraint *c = storage.constraints.take();
  if (!c) return nullptr;
  c->_data = data;
  c->_handlers = handlers;
  c->_refCount = 0;
  c->_destructor = nullptr;
  c->_flags = 0;
  c->_info = info;
  ++info->_refCount;
  return c;
}

namespace {

// Releases a record with no links: its data (through the destructor) and its
// hold on the info.
void releaseConstraint(Constraint *c) {
  if (c->_destructor) c->_destructor(c->_data);
  std::free(c->_data);
  rcsReleaseConstraintInfo(c->_info);
  storage.constraints.give(c);
}

}  // namespace

void rcsDropConstraintHold(Constraint *c) {
  if (--c->_refCount == 0) releaseConstraint(c);
}

bool _rcsAddConstraint(Constraint *c, CSint *v, int index) {
  ConstraintLink *link = storage.links.take();
  if (!link) return false;
  link->_constraint = c;
  link->_next = v->_constraints;
  link->_index = index;
  bool hears = c->_flags || (*c->_handlers)[Neq] != Ptrue;
  unsigned below = link->_next ? link->_next->_events : 0;
  bool once = hears || (below & RCS_HEARD_BELOW);
  bool twice = (below & RCS_HEARD_TWICE_BELOW) || (hears && (below & RCS_HEARD_BELOW));
  link->_events = (once ? RCS_HEARD_BELOW : 0) | (twice ? RCS_HEARD_TWICE_BELOW : 0);
  link->_handlers = c->_flags ? nullptr : c->_handlers;
  link->_data = c->_data;
  ++c->_refCount;
  v->_constraints = link;
  if (!_rcsSaveTconstraint(v)) {
    _rcsRemoveConstraint(v);
    return false;
  }
  return true;
}

void rcsSwitchHandlers(Constraint *c, const EventHandlerTable *handlers, CSint *v) {
  c->_handlers = handlers;
  for (ConstraintLink *link = v->_constraints; link; link = link->_next)
    if (link->_constraint == c && link->_handlers) link->_handlers = handlers;
}

void rcsDetachLink(CSint *v, ConstraintLink *link) {
  ConstraintLink **at = &v->_constraints;
  while (*at != link) at = &(*at)->_next;
  *at = link->_next;
  Constraint *c = link->_constraint;
  if (--c->_refCount == 0) releaseConstraint(c);
  storage.links.give(link);
}

void _rcsRemoveConstraint(CSint *v) {
  if (v->_constraints) rcsDetachLink(v, v->_constraints);
}

// ---- The constructor pattern ---------------------------------------------------

ConstraintInfo *ConstraintPosting::info() {
  if (!info_) {
    info_ = rcsCreateConstraintInfo(name_, rcsLocate(callSite_));
    if (info_) ++info_->_refCount;  // the posting's own hold
  }
  return info_;
}

Constraint *ConstraintPosting::post(void *data, const EventHandlerTable *handlers,
                                    CSint *const *vars, int n, const int *indices,
                                    void (*destructor)(void *), unsigned flags) {
  ConstraintInfo *owner = data ? info() : nullptr;
  RCS_ASSERT(n > 0, "a record watches at least one variable");
  Constraint *c = owner ? rcsCreateConstraint(owner, data, handlers) : nullptr;
  if (!c) {
    if (data) {
      if (destructor) destructor(data);
      std::free(data);
    }
    return nullptr;
  }
  c->_destructor = destructor;
  // Before the links: a partly attached record must not be dispatched as an
  // ordinary one.
  c->_flags = flags;
  // Held while its links are made: a failed attachment that undoes the only
  // link must not release the record under this loop. Dropping the hold
  // releases a record no link refers to.
  ++c->_refCount;
  bool attached = true;
  for (int i = 0; i < n && attached; ++i) {
    int index = indices == RCS_POSITIONS ? i : indices ? indices[i] : -1;
    attached = _rcsAddConstraint(c, vars[i], index);
  }
  rcsDropConstraintHold(c);
  return attached ? c : nullptr;
}

// Constraint records, their naming infos and their links in the watched
// variables' lists. A record lives while a link holds it; the last link to
// go releases its data (through the destructor) and its hold on the info.
#include "qorv_internal.h"

#include <cstdlib>
#include <cstring>

bool Ptrue(CSint *, ConstraintLink *, int, int) { return true; }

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
  auto *c = static_cast<Constraint *>(rcsAllocate(sizeof(Constraint)));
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

void rcsReleaseConstraint(Constraint *c) {
  if (c->_destructor) c->_destructor(c->_data);
  std::free(c->_data);
  rcsReleaseConstraintInfo(c->_info);
  std::free(c);
}

bool _rcsAddConstraint(Constraint *c, CSint *v, int index) {
  auto *link = static_cast<ConstraintLink *>(rcsAllocate(sizeof(ConstraintLink)));
  if (!link) return false;
  link->_constraint = c;
  link->_next = v->_constraints;
  link->_index = index;
  ++c->_refCount;
  v->_constraints = link;
  if (!_rcsSaveTconstraint(v)) {
    _rcsRemoveConstraint(v);
    return false;
  }
  return true;
}

void rcsDetachLink(CSint *v, ConstraintLink *link) {
  ConstraintLink **at = &v->_constraints;
  while (*at != link) at = &(*at)->_next;
  *at = link->_next;
  Constraint *c = link->_constraint;
  if (--c->_refCount == 0) rcsReleaseConstraint(c);
  std::free(link);
}

void _rcsRemoveConstraint(CSint *v) {
  if (v->_constraints) rcsDetachLink(v, v->_constraints);
}

Constraint *rcsAttachNewConstraint(ConstraintInfo *info, void *data,
                                   const EventHandlerTable *handlers, void (*destructor)(void *),
                                   CSint *const *vars, int n, const int *indices) {
  if (!info || !data) {
    if (data) {
      if (destructor) destructor(data);
      std::free(data);
    }
    if (info && info->_refCount == 0) std::free(info);
    return nullptr;
  }
  Constraint *c = rcsCreateConstraint(info, data, handlers);
  if (!c) {
    if (destructor) destructor(data);
    std::free(data);
    if (info->_refCount == 0) std::free(info);
    return nullptr;
  }
  c->_destructor = destructor;
  for (int i = 0; i < n; ++i) {
    int index = indices == RCS_POSITIONS ? i : indices ? indices[i] : -1;
    if (!_rcsAddConstraint(c, vars[i], index)) {
      // With no link made yet nothing would ever release the record.
      if (c->_refCount == 0) rcsReleaseConstraint(c);
      return nullptr;
    }
  }
  return c;
}

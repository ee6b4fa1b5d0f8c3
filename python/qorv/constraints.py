"""The library's constraints by Pythonic names; Model.add posts what these functions return.

Variables may be given as qorv.Var, ints (fixed values) or linear expressions wherever a
constraint takes variables. Arrays that a constraint keeps are held by the model for its
lifetime."""

from __future__ import annotations

from typing import Any, Callable, List, Mapping, Optional, Sequence, Tuple, Union

from . import _lib
from ._core import (CS_ERR_ARGUMENT, CS_ERR_OVERFLOW, INT_MAX, INT_MIN, ArgumentError,
                    Constraint, Model, Operand, Overflow, Var, _int32, _int_array, _METHOD_NAMES,
                    _relation)

Transitions = Union[Sequence[Sequence[Optional[int]]], Mapping[Tuple[int, int], int]]


class _Posting(Constraint):
    """A constraint posted by a function of the model."""

    __slots__ = ("_post_fn", "_what")

    def __init__(self, post: Callable[[Model], bool], what: str) -> None:
        self._post_fn = post
        self._what = what

    def _post(self, m: Model) -> bool:
        return self._post_fn(m)

    def __repr__(self) -> str:
        return f"<qorv constraint {self._what}>"


def _kept_vector(m: Model, xs: Sequence[Operand]) -> Any:
    return m._kept(m._vector(xs))


def _equal(m: Model, p: Optional[int], value: Operand) -> bool:
    """Posts that the new variable at p equals value; False when there is none (no value)."""
    m._check()
    if p is None:
        return False
    return m._post_relation(_relation(m._wrap(p, user=False), value, "=="))


def _library(m: Model, name: str, *args: Any) -> Any:
    """Calls one of the library's newer constraint functions, which report a refused argument
    or an overflow through the error code alone."""
    lib = m._lib
    lib.cs_initErr()
    result = getattr(lib, name)(*args)
    m._check()
    code = lib.cs_getErr()
    if code in (CS_ERR_ARGUMENT, CS_ERR_OVERFLOW):
        lib.cs_initErr()
        if code == CS_ERR_OVERFLOW:
            raise Overflow(f"{name}: a value leaves the library's 32-bit range")
        raise ArgumentError(f"{name} refused its arguments")
    return result


def _same_lengths(what: str, *arrays: Sequence[Any]) -> None:
    if len({len(a) for a in arrays}) > 1:
        raise ArgumentError(f"{what} differ in length")


_ALL_DIFFERENT = ("value", "bounds", "domain")


def all_different(xs: Sequence[Operand], strength: str = "value") -> Constraint:
    """The variables take pairwise different values. A variable given twice makes it fail.

    strength "value" (cs_AllNeq): forward checking, a fixed variable's value is removed from the
    others, plus a test that the span of the bounds holds enough values. "bounds"
    (cs_AllDifferentBounds with cs_AllNeq): bounds consistent, O(n log n), and fixed values
    removed from the others. "domain" (cs_AllDifferentDom): domain consistent, every value left
    belongs to a solution."""
    xs = list(xs)
    if strength not in _ALL_DIFFERENT:
        raise ArgumentError(f"all_different: strength {strength!r} is not one of "
                            + ", ".join(_ALL_DIFFERENT))

    def post(m: Model) -> bool:
        array = _kept_vector(m, xs)
        if len(set(array)) != len(xs):
            return False
        if strength == "domain":
            return bool(_library(m, "cs_AllDifferentDom", array, len(xs)))
        if not m._lib.cs_AllNeq(array, len(xs)):
            return False
        return strength == "value" or bool(_library(m, "cs_AllDifferentBounds", array, len(xs)))
    return _Posting(post, "all_different")


def all_different_except(xs: Sequence[Operand], value: int) -> Constraint:
    """The variables differ pairwise except where they take value (cs_AllDifferentExceptDom):
    domain consistent. A variable given twice is fixed to value."""
    xs = list(xs)
    v = _int32(value, "a value")
    return _Posting(lambda m: bool(_library(m, "cs_AllDifferentExceptDom", m._vector(xs),
                                            len(xs), v)), "all_different_except")


def _successors(name: str, succ: Sequence[Operand], offset: int) -> Constraint:
    xs = list(succ)
    base = _int32(offset, "an offset")
    if xs and base + len(xs) - 1 > INT_MAX:
        raise Overflow(f"{name}: successors offset + {len(xs) - 1} leave the 32-bit range")
    return _Posting(lambda m: bool(_library(m, name, m._vector(xs), len(xs), base)), name)


def circuit(succ: Sequence[Operand], offset: int = 0) -> Constraint:
    """succ[i] == offset + j makes node j the successor of node i, and the successors form one
    circuit through all the nodes (cs_Circuit; false for a single node). Every succ[i] is first
    narrowed to offset..offset+n-1. Prunes: successors all different (domain consistent), no
    chain of fixed successors closing too early, and no successor that leaves a node off every
    circuit (strongly connected components)."""
    return _successors("cs_Circuit", succ, offset)


def subcircuit(succ: Sequence[Operand], offset: int = 0) -> Constraint:
    """As circuit, but a node may be its own successor (succ[i] == offset + i, left out); the
    others form one circuit, or there are none (cs_Subcircuit), with the same pruning."""
    return _successors("cs_Subcircuit", succ, offset)


def inverse(f: Sequence[Operand], g: Sequence[Operand], f_base: int = 0,
            g_base: int = 0) -> Constraint:
    """f[i] == g_base + j exactly when g[j] == f_base + i: f and g are inverse permutations, each
    side's values naming indices of the other counted from that side's base (cs_Inverse).
    f[i] is first narrowed to g_base..g_base+n-1 and g[j] to f_base..f_base+n-1. Domain
    consistent. f and g must have the same length."""
    fs, gs = list(f), list(g)
    _same_lengths("inverse: f and g", fs, gs)
    fb, gb = _int32(f_base, "a base"), _int32(g_base, "a base")
    if fs and max(fb, gb) + len(fs) - 1 > INT_MAX:
        raise Overflow(f"inverse: a base + {len(fs) - 1} leaves the 32-bit range")
    return _Posting(lambda m: bool(_library(m, "cs_Inverse", m._vector(fs), fb, m._vector(gs),
                                            gb, len(fs))), "inverse")


def element(index: Operand, array: Sequence[Operand], value: Operand, *,
            bounds: bool = False) -> Constraint:
    """value == array[index], index in 0..len(array)-1.

    Over ints (cs_Element; from 64 entries cs_ElementDom, support counts): domain consistent
    between index and value. Over variables (cs_VarElement): domain consistent; bounds=True uses
    cs_VarElementRange, on bounds only."""
    array = list(array)

    def post(m: Model) -> bool:
        i = m._ptr(index)
        if all(isinstance(a, int) for a in array):
            p = m._int_element(i, array)  # type: ignore[arg-type]
        else:
            fn = m._lib.cs_VarElementRange if bounds else m._lib.cs_VarElement
            p = fn(i, _kept_vector(m, array), len(array))
        return _equal(m, p, value)
    return _Posting(post, "element")


def occurrences(xs: Sequence[Operand], value: int, count: Operand) -> Constraint:
    """count == the number of xs equal to value (cs_Occur).

    Narrows count to the counts still possible; when count reaches the number of variables that
    must take value (or can), the others are fixed off (or to) value."""
    xs = list(xs)
    v = _int32(value, "a value")
    return _Posting(lambda m: bool(m._lib.cs_Occur(m._ptr(count), v, _kept_vector(m, xs),
                                                   len(xs))), "occurrences")


def minimum(xs: Sequence[Operand], value: Operand) -> Constraint:
    """value == min(xs) (cs_Min), on bounds."""
    xs = list(xs)
    return _Posting(lambda m: _equal(m, m._lib.cs_Min(_kept_vector(m, xs), len(xs)), value),
                    "minimum")


def maximum(xs: Sequence[Operand], value: Operand) -> Constraint:
    """value == max(xs) (cs_Max), on bounds."""
    xs = list(xs)
    return _Posting(lambda m: _equal(m, m._lib.cs_Max(_kept_vector(m, xs), len(xs)), value),
                    "maximum")


def in_values(x: Operand, values: Sequence[int]) -> Constraint:
    """x takes one of values (cs_InArray: narrows once, exact)."""
    vals = list(values)
    return _Posting(lambda m: bool(vals) and bool(m._lib.cs_InArray(
        m._ptr(x), _int_array(vals, "a value"), len(vals))), "in_values")


def not_in_values(x: Operand, values: Sequence[int]) -> Constraint:
    """x takes none of values (cs_NotInArray: narrows once, exact)."""
    vals = list(values)
    return _Posting(lambda m: not vals or bool(m._lib.cs_NotInArray(
        m._ptr(x), _int_array(vals, "a value"), len(vals))), "not_in_values")


def _clamped(lo: int, hi: int) -> Tuple[int, int]:
    return max(lo, INT_MIN), min(hi, INT_MAX)


def in_range(x: Operand, lo: int, hi: int) -> Constraint:
    """lo <= x <= hi (cs_InInterval: narrows once)."""
    def post(m: Model) -> bool:
        if lo > hi or hi < INT_MIN or lo > INT_MAX:
            return False
        a, b = _clamped(lo, hi)
        return bool(m._lib.cs_InInterval(m._ptr(x), a, b))
    return _Posting(post, "in_range")


def not_in_range(x: Operand, lo: int, hi: int) -> Constraint:
    """x < lo or x > hi (cs_NotInInterval: narrows once)."""
    def post(m: Model) -> bool:
        if lo > hi or hi < INT_MIN or lo > INT_MAX:
            return True
        a, b = _clamped(lo, hi)
        return bool(m._lib.cs_NotInInterval(m._ptr(x), a, b))
    return _Posting(post, "not_in_range")


def if_eq(x: Operand, a: int, y: Operand, b: int) -> Constraint:
    """(x == a) <=> (y == b) (cs_IfEq): acts once x or y is fixed."""
    return _Posting(lambda m: bool(m._lib.cs_IfEq(m._ptr(x), m._ptr(y), _int32(a, "a value"),
                                                  _int32(b, "a value"))), "if_eq")


def if_neq(x: Operand, a: int, y: Operand, b: int) -> Constraint:
    """not (x == a and y == b) (cs_IfNeq): acts once x or y is fixed."""
    return _Posting(lambda m: bool(m._lib.cs_IfNeq(m._ptr(x), m._ptr(y), _int32(a, "a value"),
                                                   _int32(b, "a value"))), "if_neq")


def regular(xs: Sequence[Operand], transitions: Transitions, start: int,
            finals: Sequence[int]) -> Constraint:
    """The word xs is accepted by a deterministic automaton (cs_Regular): domain consistent.

    The values are 0..k-1 and the states 0..s-1. transitions is either a table,
    transitions[q][v] being the state reached from q on v (None or -1: none), or a mapping
    {(q, v): state}. Every xs[i] is first narrowed to 0..k-1."""
    xs = list(xs)
    table, n_states, n_values = _transition_table(transitions, start, finals)
    fin = list(finals)

    def post(m: Model) -> bool:
        # transitions and finals are read only while posting; the word's array is kept
        return bool(m._lib.cs_Regular(_kept_vector(m, xs), len(xs), _int_array(table, "a state"),
                                      n_states, n_values, _int32(start, "a state"),
                                      _int_array(fin or [-1], "a state"), len(fin)))
    return _Posting(post, "regular")


def _transition_table(transitions: Transitions, start: int,
                      finals: Sequence[int]) -> Tuple[List[int], int, int]:
    if isinstance(transitions, Mapping):
        n_states = 1 + max([start, *finals, *(q for q, _ in transitions),
                            *transitions.values()])
        n_values = 1 + max((v for _, v in transitions), default=-1)
        table = [-1] * (n_states * max(n_values, 0))
        for (q, v), r in transitions.items():
            if q < 0 or v < 0:
                raise ValueError("states and values of an automaton are not negative")
            table[q * n_values + v] = r
    else:
        rows = [list(r) for r in transitions]
        n_states = len(rows)
        n_values = max((len(r) for r in rows), default=0)
        table = [-1 if t is None else t for r in rows for t in r + [None] * (n_values - len(r))]
    if n_values < 1 or n_states < 1:
        raise ValueError("an automaton needs at least one state and one value")
    return table, n_states, n_values


def _rows(xs: List[Operand], tuples: Sequence[Sequence[int]]) -> List[int]:
    """The tuples flattened row by row, each checked to have one value per variable."""
    flat: List[int] = []
    for t in tuples:
        row = [_int32(v, "a tuple value") for v in t]
        if len(row) != len(xs):
            raise ArgumentError(f"a tuple of {len(row)} values for {len(xs)} variables")
        flat.extend(row)
    return flat


def _table(name: str, xs: Sequence[Operand], tuples: Sequence[Sequence[int]],
           empty: bool) -> Constraint:
    xs = list(xs)
    flat = _rows(xs, tuples)
    n_rows = len(tuples)

    def post(m: Model) -> bool:
        if not n_rows or not xs:
            # no row: nothing fits; no variable: the empty row fits
            return empty == (not n_rows)
        return bool(_library(m, name, m._vector(xs), len(xs), _int_array(flat, "a tuple value"),
                             n_rows))
    return _Posting(post, "table" if empty else "not_in_table")


def table(xs: Sequence[Operand], tuples: Sequence[Sequence[int]]) -> Constraint:
    """xs equals one of tuples (cs_Table, compact-table): domain consistent, every value left
    belongs to a tuple whose values are all left. A variable may be given twice."""
    return _table("cs_Table", xs, tuples, False)


def not_in_table(xs: Sequence[Operand], tuples: Sequence[Sequence[int]]) -> Constraint:
    """xs equals none of tuples (cs_NotInTable): domain consistent."""
    return _table("cs_NotInTable", xs, tuples, True)


# ---- Clauses and counting over 0/1 variables ------------------------------------------------

def clause(pos: Sequence[Operand], neg: Sequence[Operand] = (), *,
           reif: Optional[Operand] = None) -> Constraint:
    """A pos[i] is 1 or a neg[j] is 0 (cs_Clause, two watched literals; an empty clause fails).
    With reif, reif == 1 exactly when the clause holds (cs_ReifClause). Every variable is first
    narrowed to 0..1. Domain consistent."""
    p, n = list(pos), list(neg)

    def post(m: Model) -> bool:
        a, b = m._vector(p), m._vector(n)
        if reif is None:
            return bool(_library(m, "cs_Clause", a, len(p), b, len(n)))
        return bool(_library(m, "cs_ReifClause", a, len(p), b, len(n), m._ptr(reif)))
    return _Posting(post, "clause")


def conjunction(pos: Sequence[Operand], neg: Sequence[Operand] = (), *,
                reif: Optional[Operand] = None) -> Constraint:
    """Every pos[i] is 1 and every neg[j] is 0; with reif, reif == 1 exactly when they are
    (cs_ReifConjunction). Every variable is first narrowed to 0..1. Domain consistent."""
    p, n = list(pos), list(neg)
    return _Posting(lambda m: bool(_library(
        m, "cs_ReifConjunction", m._vector(p), len(p), m._vector(n), len(n),
        m._ptr(1 if reif is None else reif))), "conjunction")


def _counting(name: str, xs: Sequence[Operand], k: int) -> Constraint:
    xs = list(xs)
    bound = _int32(k, "a count")
    return _Posting(lambda m: bool(_library(m, name, _kept_vector(m, xs), len(xs), bound)),
                    name)


def at_most_k(xs: Sequence[Operand], k: int) -> Constraint:
    """At most k of xs are 1 (cs_AtMostK). Every variable is first narrowed to 0..1; a variable
    given twice counts twice. Domain consistent over distinct variables."""
    return _counting("cs_AtMostK", xs, k)


def at_least_k(xs: Sequence[Operand], k: int) -> Constraint:
    """At least k of xs are 1 (cs_AtLeastK), as at_most_k."""
    return _counting("cs_AtLeastK", xs, k)


def exactly_k(xs: Sequence[Operand], k: int) -> Constraint:
    """Exactly k of xs are 1 (cs_ExactlyK), as at_most_k."""
    return _counting("cs_ExactlyK", xs, k)


# ---- Orderings, cardinalities, placement ----------------------------------------------------

def _lex(xs: Sequence[Operand], ys: Sequence[Operand], strict: bool) -> Constraint:
    x, y = list(xs), list(ys)
    # over the common length: strict when a shorter y would otherwise win a tie
    lt = len(x) >= len(y) if strict else len(x) > len(y)
    n = min(len(x), len(y))
    return _Posting(lambda m: bool(_library(m, "cs_LexLt" if lt else "cs_LexLe",
                                            _kept_vector(m, x[:n]), _kept_vector(m, y[:n]),
                                            n)), "lex_lt" if strict else "lex_le")


def lex_le(xs: Sequence[Operand], ys: Sequence[Operand]) -> Constraint:
    """xs <= ys lexicographically, as Python compares tuples (cs_LexLe, or cs_LexLt when xs is
    longer): generalised arc consistent when the variables are distinct."""
    return _lex(xs, ys, False)


def lex_lt(xs: Sequence[Operand], ys: Sequence[Operand]) -> Constraint:
    """xs < ys lexicographically, as Python compares tuples (cs_LexLt, or cs_LexLe when xs is
    shorter): generalised arc consistent when the variables are distinct."""
    return _lex(xs, ys, True)


def global_cardinality(xs: Sequence[Operand], values: Sequence[int], counts: Sequence[Operand],
                       closed: bool = False) -> Constraint:
    """counts[j] == the number of xs equal to values[j]; with closed=True the xs take no other
    value (cs_GlobalCardinality, cs_GlobalCardinalityClosed). Each count is first narrowed to
    0..len(xs). The xs are domain consistent with respect to the counts' bounds (a flow), the
    counts bounds consistent while the problem is small (the counts' ranges summed, times
    len(xs) times len(values) + 1, within 2^24), else narrowed to [xs fixed to the value, xs that
    may take it]. values must be distinct."""
    x, c = list(xs), list(counts)
    vals = [_int32(v, "a value") for v in values]
    _same_lengths("global_cardinality: values and counts", vals, c)
    if len(set(vals)) != len(vals):
        raise ArgumentError("global_cardinality: values repeat a value")
    name = "cs_GlobalCardinalityClosed" if closed else "cs_GlobalCardinality"
    return _Posting(lambda m: bool(_library(m, name, _kept_vector(m, x), len(x),
                                            _int_array(vals, "a value"), m._vector(c),
                                            len(vals))), "global_cardinality")


def diffn(x: Sequence[Operand], y: Sequence[Operand], w: Sequence[Operand],
          h: Sequence[Operand]) -> Constraint:
    """No two rectangles (origin (x[i], y[i]), width w[i], height h[i]) overlap; one of size 0
    still may not lie strictly inside another (cs_Diffn). Bounds reasoning: a pair with one
    way apart left gets it, and a sweep over the others' compulsory parts moves the origins'
    bounds; decides the constraint once all are fixed."""
    arrays = [list(a) for a in (x, y, w, h)]
    _same_lengths("diffn: x, y, w and h", *arrays)
    return _Posting(lambda m: bool(_library(m, "cs_Diffn", *[_kept_vector(m, a) for a in arrays],
                                            len(arrays[0]))), "diffn")


def cumulative(starts: Sequence[Operand], durations: Sequence[Operand],
               resources: Sequence[Operand], capacity: Operand, *,
               strong: bool = False) -> Constraint:
    """Tasks (starts[i], durations[i]) using resources[i] units never use more than capacity
    at any time.

    cs_Cumulative: time-table and energetic-window reasoning on bounds. strong=True uses
    cs_CumulativeStrong, stronger and cheaper: time-tabling over a profile of compulsory parts,
    energetic overload checking (O(n log n)) and time-table edge-finding (O(n^2)); it also
    narrows the capacity's minimum, and duration, resource and capacity minima are raised to 0."""
    s, d, r = list(starts), list(durations), list(resources)
    _same_lengths("starts, durations and resources", s, d, r)

    def post(m: Model) -> bool:
        args = (_kept_vector(m, s), _kept_vector(m, d), _kept_vector(m, r), len(s),
                m._ptr(capacity))
        if strong:
            return bool(_library(m, "cs_CumulativeStrong", *args))
        return bool(m._lib.cs_Cumulative(*args))
    return _Posting(post, "cumulative")


def disjunctive(starts: Sequence[Operand], durations: Sequence[Operand]) -> Constraint:
    """No two tasks (starts[i], durations[i]) overlap (cs_Disjunctive), on bounds."""
    s, d = list(starts), list(durations)
    _same_lengths("starts and durations", s, d)
    return _Posting(lambda m: bool(m._lib.cs_Disjunctive(_kept_vector(m, s), _kept_vector(m, d),
                                                         len(s))), "disjunctive")


def unary(starts: Sequence[Operand], durations: Sequence[Operand]) -> Constraint:
    """No two tasks (starts[i], durations[i]) of positive duration overlap (cs_Unary): overload
    checking, detectable precedences, not-first/not-last and edge-finding, each O(n log n), on
    start bounds and duration maxima; at least as strong as disjunctive. Duration minima are
    raised to 0."""
    s, d = list(starts), list(durations)
    _same_lengths("starts and durations", s, d)
    return _Posting(lambda m: bool(_library(m, "cs_Unary", _kept_vector(m, s),
                                            _kept_vector(m, d), len(s))), "unary")


# ---- Event constraints: Python callables run inside propagation -----------------------------

def _guard(m: Model, fn: Callable[..., Any], *args: Any) -> bool:
    """Runs a callback: None or a true result continues, False fails the propagation, an
    exception fails it and stops the search, to be raised by the call that was running."""
    m._calling += 1
    try:
        return fn(*args) is not False
    except BaseException as e:
        m._callback_failed(e)
        return False
    finally:
        m._calling -= 1


def _event(name: str, make: Callable[[Model, List[Var], Callable[..., Any]], Any],
           xs: Sequence[Var], fn: Callable[..., Any], returns: bool) -> Constraint:
    xs = list(xs)

    def post(m: Model) -> bool:
        for x in xs:
            m._ptr(x)
        callback = make(m, xs, fn)
        m._keep.append(callback)
        result = getattr(m._lib, name)(_kept_vector(m, xs), len(xs), callback, None)
        return bool(result) if returns else True
    return _Posting(post, name)


def on_all_known(xs: Sequence[Var], fn: Callable[[], Optional[bool]]) -> Constraint:
    """Calls fn() each time the last free variable of xs is fixed (at once when none is free);
    False from fn fails the propagation (cs_eventAllKnown)."""
    return _event("cs_eventAllKnown", lambda m, vs, f: _lib.EVENT_ALL_KNOWN(
        lambda arr, n, ext: _guard(m, f)), xs, fn, True)


def on_known(xs: Sequence[Var], fn: Callable[[Var, int], Optional[bool]]) -> Constraint:
    """Calls fn(var, value) each time a variable of xs is fixed, and at posting for those fixed
    already (cs_eventKnown); False fails the propagation."""
    return _event("cs_eventKnown", lambda m, vs, f: _lib.EVENT_KNOWN(
        lambda value, i, arr, n, ext: _guard(m, f, vs[i], value)), xs, fn, True)


def _bound_event(name: str, xs: Sequence[Var], fn: Callable[[Var, int], Optional[bool]]
                 ) -> Constraint:
    return _event(name, lambda m, vs, f: _lib.EVENT(
        lambda v, i, value, arr, n, ext: _guard(m, f, vs[i], value)), xs, fn, False)


def on_new_min(xs: Sequence[Var], fn: Callable[[Var, int], Optional[bool]]) -> Constraint:
    """Calls fn(var, previous minimum) each time a lower bound of xs rises (cs_eventNewMin)."""
    return _bound_event("cs_eventNewMin", xs, fn)


def on_new_max(xs: Sequence[Var], fn: Callable[[Var, int], Optional[bool]]) -> Constraint:
    """Calls fn(var, previous maximum) each time an upper bound of xs falls (cs_eventNewMax)."""
    return _bound_event("cs_eventNewMax", xs, fn)


def on_remove(xs: Sequence[Var], fn: Callable[[Var, int], Optional[bool]]) -> Constraint:
    """Calls fn(var, value) each time an interior value is removed from xs (cs_eventNeq)."""
    return _bound_event("cs_eventNeq", xs, fn)


def on_conflict(xs: Sequence[Var], fn: Callable[[Var, str, int], Any]) -> Constraint:
    """Calls fn(var, op, value) when a propagation fails on an event of xs, op and value
    describing the event (op one of == != <= < >= >); the failure stands (cs_eventConflict)."""
    def make(m: Model, vs: List[Var], f: Callable[..., Any]) -> Any:
        def call(v: Any, i: int, sel: Any, arr: Any, n: int, ext: Any) -> bool:
            _guard(m, f, vs[i], _METHOD_NAMES.get(sel[0].method, "?"), sel[0].value)
            return False
        return _lib.EVENT_CONFLICT(call)
    return _event("cs_eventConflict", make, xs, fn, False)


__all__ = ["all_different", "all_different_except", "circuit", "subcircuit", "inverse", "element",
           "occurrences", "minimum", "maximum", "in_values", "not_in_values", "in_range",
           "not_in_range", "if_eq", "if_neq", "regular", "table", "not_in_table", "clause",
           "conjunction", "at_most_k", "at_least_k", "exactly_k", "lex_le", "lex_lt",
           "global_cardinality", "diffn", "cumulative", "disjunctive", "unary", "on_all_known",
           "on_known", "on_new_min", "on_new_max", "on_remove", "on_conflict"]

"""The library's constraints by Pythonic names; Model.add posts what these functions return.

Variables may be given as qorv.Var, ints (fixed values) or linear expressions wherever a
constraint takes variables. Arrays that a constraint keeps are held by the model for its
lifetime."""

from __future__ import annotations

from typing import Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple, Union

from . import _lib
from ._core import (INT_MAX, INT_MIN, Constraint, Model, Operand, Var, _int32, _int_array,
                    _METHOD_NAMES, _relation)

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


def all_different(xs: Sequence[Operand]) -> Constraint:
    """The variables take pairwise different values (cs_AllNeq).

    Forward checking: a fixed variable's value is removed from the others, plus a test that
    the span of the bounds holds enough values. A variable given twice makes it fail."""
    xs = list(xs)

    def post(m: Model) -> bool:
        array = _kept_vector(m, xs)
        return len(set(array)) == len(xs) and bool(m._lib.cs_AllNeq(array, len(xs)))
    return _Posting(post, "all_different")


def element(index: Operand, array: Sequence[Operand], value: Operand, *,
            bounds: bool = False) -> Constraint:
    """value == array[index], index in 0..len(array)-1.

    Over ints (cs_Element): domain consistent between index and value. Over variables
    (cs_VarElement): domain consistent; bounds=True uses cs_VarElementRange, on bounds only."""
    array = list(array)

    def post(m: Model) -> bool:
        i = m._ptr(index)
        if all(isinstance(a, int) for a in array):
            p = m._lib.cs_Element(i, m._kept(_int_array(array, "an element")), len(array))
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


def table(xs: Sequence[Operand], tuples: Sequence[Sequence[int]]) -> Constraint:
    """xs equals one of tuples: exact and domain consistent.

    Built from existing constraints: the tuples make a minimal automaton accepted by
    cs_Regular. When every value lies in 0..1023 the automaton reads xs directly; otherwise each
    xs[i] is tied to a variable over the positions of the sorted values through cs_Element
    (domain consistent too, and one to one), and the automaton reads those."""
    xs = list(xs)
    rows = [tuple(_int32(v, "a tuple value") for v in t) for t in tuples]
    for t in rows:
        if len(t) != len(xs):
            raise ValueError(f"a tuple of {len(t)} values for {len(xs)} variables")

    def post(m: Model) -> bool:
        if not rows:
            return False
        if not xs:
            return True
        values = sorted({v for t in rows for v in t})
        direct = values[0] >= 0 and values[-1] <= 1023
        symbol = (lambda v: v) if direct else {v: k for k, v in enumerate(values)}.__getitem__
        n_values = values[-1] + 1 if direct else len(values)
        trans, n_states, final = _tuple_automaton([tuple(symbol(v) for v in t) for t in rows])
        word: List[Operand] = xs
        if not direct:
            word = []
            positions = m._kept(_int_array(values, "a value"))
            for x in xs:
                y = m._lib.cs_createCSint(0, len(values) - 1)
                m._check()
                if y is None or not _equal(m, m._lib.cs_Element(y, positions, len(values)), x):
                    return False
                word.append(m._wrap(y, user=False))
        table_ = [-1] * (n_states * n_values)
        for (q, s), r in trans.items():
            table_[q * n_values + s] = r
        return bool(m._lib.cs_Regular(_kept_vector(m, word), len(word),
                                      _int_array(table_, "a state"), n_states, n_values, 0,
                                      _int_array([final], "a state"), 1))
    return _Posting(post, "table")


def _tuple_automaton(words: List[Tuple[int, ...]]) -> Tuple[Dict[Tuple[int, int], int], int, int]:
    """The minimal automaton accepting exactly words (all of one length): (transitions, number
    of states, the final state); the start state is 0. Built from the trie of the words by
    merging the nodes whose sets of suffixes are equal."""
    trie: Dict[int, Any] = {}
    for w in words:
        node = trie
        for s in w:
            node = node.setdefault(s, {})
    ids: Dict[Tuple[Tuple[int, int], ...], int] = {}
    trans: Dict[Tuple[int, int], int] = {}
    order: List[Tuple[Tuple[int, int], ...]] = []

    def state(node: Dict[int, Any]) -> int:
        key = tuple(sorted((s, state(child)) for s, child in node.items()))
        found = ids.get(key)
        if found is None:
            found = ids[key] = len(order)
            order.append(key)
        return found
    root = state(trie)
    # number the states so that the root is 0 and the final state (no successor) follows
    n = len(order)
    renumber = {root: 0}
    for k in range(n):
        if k != root:
            renumber[k] = len(renumber)
    for k, key in enumerate(order):
        for s, child in key:
            trans[(renumber[k], s)] = renumber[child]
    final = renumber[ids[()]]
    return trans, n, final


def cumulative(starts: Sequence[Operand], durations: Sequence[Operand],
               resources: Sequence[Operand], capacity: Operand) -> Constraint:
    """Tasks (starts[i], durations[i]) using resources[i] units never use more than capacity
    at any time (cs_Cumulative): time-table and energetic-window reasoning on bounds."""
    s, d, r = list(starts), list(durations), list(resources)
    if not len(s) == len(d) == len(r):
        raise ValueError("starts, durations and resources differ in length")
    return _Posting(lambda m: bool(m._lib.cs_Cumulative(
        _kept_vector(m, s), _kept_vector(m, d), _kept_vector(m, r), len(s), m._ptr(capacity))),
        "cumulative")


def disjunctive(starts: Sequence[Operand], durations: Sequence[Operand]) -> Constraint:
    """No two tasks (starts[i], durations[i]) overlap (cs_Disjunctive), on bounds."""
    s, d = list(starts), list(durations)
    if len(s) != len(d):
        raise ValueError("starts and durations differ in length")
    return _Posting(lambda m: bool(m._lib.cs_Disjunctive(_kept_vector(m, s), _kept_vector(m, d),
                                                         len(s))), "disjunctive")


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


__all__ = ["all_different", "element", "occurrences", "minimum", "maximum", "in_values",
           "not_in_values", "in_range", "not_in_range", "if_eq", "if_neq", "regular", "table",
           "cumulative", "disjunctive", "on_all_known", "on_known", "on_new_min", "on_new_max",
           "on_remove", "on_conflict"]

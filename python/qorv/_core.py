"""Models, variables, linear expressions, solutions and search."""

from __future__ import annotations

import ctypes
import enum
import os
import tempfile
import time
from ctypes import c_int, c_void_p
from typing import (Any, Callable, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple,
                    Union)

from . import _lib

INT_MIN = -2147483648
INT_MAX = 2147483647


class Error(Exception):
    """A misuse of the model, or an error the library reported."""


class NoMemory(Error, MemoryError):
    """The library ran out of memory; the call that met it did nothing more."""


class Overflow(Error, OverflowError):
    """A value or a result does not fit the library's 32-bit integers."""


class ArgumentError(Error, ValueError):
    """Arguments a constraint cannot take (arrays of different lengths, a repeated value...),
    or that the library refused (CS_ERR_ARGUMENT)."""


class Select(enum.Enum):
    """Which free variable the search decides next."""

    FIRST = "cs_findFreeVar"                           #: the first free one, in the given order
    FIRST_FAIL = "cs_findFreeVarNbElements"            #: the one with the fewest values
    FIRST_FAIL_MIN = "cs_findFreeVarNbElementsMin"     #: fewest values, then smallest minimum
    MOST_CONSTRAINED = "cs_findFreeVarNbConstraints"   #: the one in the most constraints


class Value(enum.IntEnum):
    """How the search splits the chosen variable's domain."""

    MIN = 0            #: each value, ascending
    MAX = 1            #: each value, descending
    SPLIT = 2          #: x <= middle, then x > middle
    SPLIT_UPPER = 3    #: x >= middle, then x < middle
    MEDIAN = 4         #: x == median, then x != median


FIRST = Select.FIRST
FIRST_FAIL = Select.FIRST_FAIL
FIRST_FAIL_MIN = Select.FIRST_FAIL_MIN
MOST_CONSTRAINED = Select.MOST_CONSTRAINED
MIN = Value.MIN
MAX = Value.MAX
SPLIT = Value.SPLIT
SPLIT_UPPER = Value.SPLIT_UPPER
MEDIAN = Value.MEDIAN

CS_ERR_OVERFLOW = -2
CS_ERR_ARGUMENT = -4
# From this many entries an element over ints uses cs_ElementDom (support counts, the entries
# read at posting) rather than cs_Element; both are domain consistent.
LARGE_ELEMENT = 64

# Relation codes of a value selection, as the library numbers them.
_METHODS = {"==": 0, "!=": 1, "<=": 2, "<": 3, ">=": 4, ">": 5}
_METHOD_NAMES = {code: name for name, code in _METHODS.items()}

# Error codes recorded by the handlers, oldest first, until the model reads them.
_errors: List[int] = []


def _error_handler(code: int) -> Any:
    def handler(vint: Optional[int], ext: Optional[int]) -> None:
        _errors.append(code)
    return _lib.ERROR_HANDLER(handler)


_HANDLERS = {code: _error_handler(code) for code in (-1, -2, -3)}
_active: Optional["Model"] = None


def _int32(value: int, what: str) -> int:
    if not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    if not INT_MIN <= value <= INT_MAX:
        raise Overflow(f"{what} {value} does not fit a 32-bit int")
    return int(value)


def _int_array(values: Sequence[int], what: str) -> Any:
    return (c_int * len(values))(*[_int32(v, what) for v in values])


# ---- Expressions ---------------------------------------------------------------------------

Operand = Union["Var", "LinExpr", int]


class _Arith:
    """The operators shared by variables and linear expressions."""

    __slots__ = ()

    def _terms(self) -> Tuple[Dict["Var", int], int]:
        raise NotImplementedError

    def __add__(self, other: Operand) -> "LinExpr":
        return _combine(self, other, 1)

    def __radd__(self, other: Operand) -> "LinExpr":
        return _combine(self, other, 1)

    def __sub__(self, other: Operand) -> "LinExpr":
        return _combine(self, other, -1)

    def __rsub__(self, other: Operand) -> "LinExpr":
        return _combine(-self, other, 1)

    def __mul__(self, k: int) -> "LinExpr":
        if isinstance(k, bool) or not isinstance(k, int):
            if isinstance(k, _Arith):
                raise TypeError("a product of variables is not linear: use Model.mul(x, y)")
            return NotImplemented
        terms, const = self._terms()
        return LinExpr({v: a * k for v, a in terms.items()}, const * k)

    __rmul__ = __mul__

    def __neg__(self) -> "LinExpr":
        return self * -1

    def __pos__(self) -> "LinExpr":
        return self * 1

    def __eq__(self, other: object) -> "Rel":  # type: ignore[override]
        return _relation(self, other, "==")

    def __ne__(self, other: object) -> "Rel":  # type: ignore[override]
        return _relation(self, other, "!=")

    def __le__(self, other: Operand) -> "Rel":
        return _relation(self, other, "<=")

    def __lt__(self, other: Operand) -> "Rel":
        return _relation(self, other, "<")

    def __ge__(self, other: Operand) -> "Rel":
        return _relation(self, other, ">=")

    def __gt__(self, other: Operand) -> "Rel":
        return _relation(self, other, ">")


def _terms_of(x: object) -> Tuple[Dict["Var", int], int]:
    if isinstance(x, _Arith):
        return x._terms()
    if isinstance(x, int):
        return {}, int(x)
    raise TypeError(f"expected a variable, a linear expression or an int, not {type(x).__name__}")


def _combine(a: "_Arith", b: object, sign: int) -> "LinExpr":
    terms, const = a._terms()
    terms = dict(terms)
    if isinstance(b, int) and not isinstance(b, _Arith):
        return LinExpr(terms, const + sign * int(b))
    try:
        other, c = _terms_of(b)
    except TypeError:
        return NotImplemented  # type: ignore[return-value]
    for v, k in other.items():
        terms[v] = terms.get(v, 0) + sign * k
    return LinExpr(terms, const + sign * c)


def _relation(a: "_Arith", b: object, op: str) -> "Rel":
    lhs, c = _combine(a, b, -1)._terms()  # a - b op 0
    if op == "<":        # e < 0  <=>  e + 1 <= 0
        op, c = "<=", c + 1
    elif op == ">":      # e > 0  <=>  -e + 1 <= 0
        lhs, c, op = {v: -k for v, k in lhs.items()}, -c + 1, "<="
    elif op == ">=":
        lhs, c, op = {v: -k for v, k in lhs.items()}, -c, "<="
    return Rel({v: k for v, k in lhs.items() if k}, c, op)


class LinExpr(_Arith):
    """A sum of int multiples of variables plus an int: built with + - * and unary -."""

    __slots__ = ("terms", "const")

    def __init__(self, terms: Dict["Var", int], const: int = 0) -> None:
        self.terms = terms
        self.const = const

    def _terms(self) -> Tuple[Dict["Var", int], int]:
        return self.terms, self.const

    __hash__ = object.__hash__

    def __repr__(self) -> str:
        parts = [f"{k}*{v!r}" if k != 1 else repr(v) for v, k in self.terms.items() if k]
        if self.const or not parts:
            parts.append(str(self.const))
        return " + ".join(parts)


class Constraint:
    """Something Model.add posts: a relation or a constraint built by a qorv function."""

    __slots__ = ()

    def _post(self, m: "Model") -> bool:
        raise NotImplementedError


class Rel(Constraint):
    """A relation between two linear expressions, kept as  sum(k * v) + const  op  0 with op
    one of ==, != and <=. Model.add posts it; Model.reify gives its truth as a 0/1 variable.

    bool() of an == or != relation says whether both sides are the same expression (so that
    ``x in [y, x]`` works); other relations have no truth value outside a model."""

    __slots__ = ("terms", "const", "op")

    def __init__(self, terms: Dict["Var", int], const: int, op: str) -> None:
        self.terms = terms
        self.const = const
        self.op = op

    def __bool__(self) -> bool:
        if self.op == "<=":
            raise TypeError("an order relation between variables has no truth value; "
                            "post it with Model.add or use Model.reify")
        same = not self.terms and self.const == 0
        return same if self.op == "==" else not same

    def __invert__(self) -> "Rel":
        """The negated relation."""
        if self.op == "==":
            return Rel(self.terms, self.const, "!=")
        if self.op == "!=":
            return Rel(self.terms, self.const, "==")
        # not (e <= 0)  <=>  -e + 1 <= 0
        return Rel({v: -k for v, k in self.terms.items()}, -self.const + 1, "<=")

    def __repr__(self) -> str:
        return f"{LinExpr(self.terms, self.const)!r} {self.op} 0"

    def _post(self, m: "Model") -> bool:
        return m._post_relation(self)


class Var(_Arith):
    """A finite-domain integer variable of a model.

    Reading its bounds or domain gives the state of the model as posted (an iteration over
    solutions that is under way is set aside first): read solutions from Solution objects."""

    __slots__ = ("_ptr", "_model", "name", "__weakref__")

    def __init__(self, model: "Model", ptr: int, name: Optional[str]) -> None:
        self._ptr = ptr
        self._model = model
        self.name = name

    __hash__ = object.__hash__

    def _terms(self) -> Tuple[Dict["Var", int], int]:
        return {self: 1}, 0

    def _read(self) -> int:
        self._model._enter()
        return self._ptr

    @property
    def min(self) -> int:
        """The smallest value of the domain."""
        return int(self._model._lib.cs_getMin(self._read()))

    @property
    def max(self) -> int:
        """The largest value of the domain."""
        return int(self._model._lib.cs_getMax(self._read()))

    @property
    def size(self) -> int:
        """The number of values of the domain."""
        return int(self._model._lib.cs_getNbElements(self._read()))

    @property
    def is_fixed(self) -> bool:
        """Whether the domain holds a single value."""
        p = self._read()
        lib = self._model._lib
        return bool(lib.cs_getMin(p) == lib.cs_getMax(p))

    @property
    def value(self) -> int:
        """The value of a fixed variable; qorv.Error when it has several values."""
        p = self._read()
        lib = self._model._lib
        lo = lib.cs_getMin(p)
        if lo != lib.cs_getMax(p):
            raise Error(f"{self!r} is not fixed")
        return int(lo)

    @property
    def domain(self) -> List[int]:
        """The values of the domain, ascending."""
        p = self._read()
        lib = self._model._lib
        hi = lib.cs_getMax(p)
        w = lib.cs_getMin(p)
        out = [w]
        while w < hi:
            w = lib.cs_getNextValue(p, w)
            out.append(w)
        return out

    def __contains__(self, value: int) -> bool:
        return bool(self._model._lib.cs_isIn(self._read(), _int32(value, "a value")))

    def __repr__(self) -> str:
        return self.name if self.name else f"<qorv.Var at {self._ptr:#x}>"


def _name(name: Optional[str]) -> Optional[bytes]:
    return None if name is None else name.encode()


# ---- Solutions and statistics ----------------------------------------------------------------

class Solution:
    """The values of the searched variables in one solution (ints), by variable."""

    __slots__ = ("_index", "_values", "objective", "optimal")

    def __init__(self, index: Dict[Var, int], values: List[int],
                 objective: Optional[int] = None, optimal: Optional[bool] = None) -> None:
        self._index = index
        self._values = values
        #: the objective's value, for a solution of Model.minimize or Model.maximize
        self.objective = objective
        #: whether the search proved the objective optimal (minimize and maximize only)
        self.optimal = optimal

    def __getitem__(self, var: Var) -> int:
        i = self._index.get(var)
        if i is None:
            raise KeyError(f"{var!r} is not among the variables this solution was searched over")
        return self._values[i]

    def __contains__(self, var: object) -> bool:
        return var in self._index

    def values(self, variables: Iterable[Var]) -> List[int]:
        """The values of variables, in order."""
        return [self[v] for v in variables]

    def as_dict(self) -> Dict[Var, int]:
        """Every searched variable with its value."""
        return {v: self._values[i] for v, i in self._index.items()}

    def __len__(self) -> int:
        return len(self._index)

    def __repr__(self) -> str:
        items = ", ".join(f"{v!r}={self._values[i]}" for v, i in list(self._index.items())[:10])
        more = ", ..." if len(self._index) > 10 else ""
        obj = "" if self.objective is None else f" objective={self.objective}"
        return f"<qorv.Solution {items}{more}{obj}>"


class Stats:
    """What the last search did: fails, choice points, solutions, seconds, and how it ended
    (status: "solved", "exhausted", "optimal", "limit", "time limit", "fail limit",
    "infeasible" or "running")."""

    __slots__ = ("fails", "choice_points", "solutions", "time", "status")

    def __init__(self) -> None:
        self.fails = 0
        self.choice_points = 0
        self.solutions = 0
        self.time = 0.0
        self.status = "running"

    def __repr__(self) -> str:
        return (f"<qorv.Stats {self.status}: {self.solutions} solutions, {self.fails} fails, "
                f"{self.choice_points} choice points, {self.time:.3f} s>")


def luby(scale: int = 100) -> Iterator[int]:
    """The Luby restart schedule: scale * (1, 1, 2, 1, 1, 2, 4, 1, ...)."""
    k = 1
    while True:
        # the k-th term of the Luby sequence
        i = k
        while True:
            p = 1
            while p < i + 1:
                p *= 2
            if p == i + 1:
                yield scale * (p // 2)
                break
            i -= p // 2 - 1
        k += 1


def geometric(start: int = 100, factor: float = 1.5) -> Iterator[int]:
    """A geometric restart schedule: start, start * factor, ... (ints, capped at 2**31 - 1)."""
    limit = float(start)
    while True:
        yield min(int(limit), INT_MAX)
        limit *= factor


class _Limits:
    """A search's fail and time limits."""

    __slots__ = ("fails", "deadline")

    def __init__(self, fail_limit: Optional[int], time_limit: Optional[float]) -> None:
        if fail_limit is not None and fail_limit < 1:
            raise ValueError("fail_limit must be at least 1 (None: no limit)")
        if time_limit is not None and time_limit < 0:
            raise ValueError("time_limit must not be negative (None: no limit)")
        self.fails = fail_limit
        self.deadline = None if time_limit is None else time.perf_counter() + time_limit


ValueChoice = Union[Value, Callable[[Var], Iterable[Any]]]
SelectChoice = Union[Select, Callable[[List[Var]], Optional[Var]]]


# ---- The model -----------------------------------------------------------------------------

class Model:
    """A constraint model: the library from cs_init to cs_end. Only one is open at a time in a
    process; a second open Model raises qorv.Error. Use it as a context manager, or call close().

    A relation or constraint that fails when it is posted makes the model infeasible: Model.add
    returns False and every later search finds nothing (None, or no solutions)."""

    def __init__(self) -> None:
        global _active
        if _active is not None:
            raise Error("another qorv.Model is open: close it first (one model at a time)")
        lib = _lib.get()
        del _errors[:]
        lib.cs_init()
        if lib.cs_getErr() == -3:
            raise NoMemory("no memory to initialise the library")
        for code, handler in _HANDLERS.items():
            lib.cs_setErrHandler(code, handler, None)
        _active = self
        self._lib = lib
        self._open = True
        self._feasible = True
        self._vars: List[Var] = []
        self._by_ptr: Dict[int, Var] = {}
        self._consts: Dict[int, int] = {}
        self._keep: List[Any] = []       # arrays and callbacks the library holds on to
        self._exc: Optional[BaseException] = None
        self._running: Optional["_Solutions"] = None
        self._calling = 0                # depth of Python callbacks running inside the library
        self._stats = Stats()
        self._stats.status = "none"

    # -- life cycle

    def close(self) -> None:
        """Ends the model (cs_end); its variables become unusable. Closing twice does nothing."""
        global _active
        if not self._open:
            return
        self._running = None
        self._lib.cs_end()
        self._open = False
        self._keep = []
        _active = None

    def __enter__(self) -> "Model":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    @property
    def is_open(self) -> bool:
        """Whether the model can still be used."""
        return self._open

    @property
    def feasible(self) -> bool:
        """False once a posting failed (the model then has no solution)."""
        return self._feasible

    @property
    def stats(self) -> Stats:
        """Statistics of the last search (solve, solutions, minimize or maximize)."""
        return self._stats

    @property
    def variables(self) -> List[Var]:
        """The variables the program created (int_var, bool_var, int_vars, reify...)."""
        return list(self._vars)

    def _enter(self) -> None:
        """Every public operation starts here: the model must be open, and an iteration over
        solutions under way is set aside so that the posted state is in force."""
        if not self._open:
            raise Error("the model is closed")
        if self._running is not None and not self._calling:
            self._running._park()

    def _check(self) -> None:
        """Raises what the error handlers or a callback recorded during the last call."""
        if _errors:
            code = _errors[0]
            del _errors[:]
            self._lib.cs_initErr()
            if code == -3:
                raise NoMemory("the library ran out of memory")
            if code == -2:
                raise Overflow("a result leaves the library's 32-bit range")
            raise Error("the value of a variable that is not fixed was asked for")
        if self._exc is not None:
            e, self._exc = self._exc, None
            raise e

    def _callback_failed(self, e: BaseException) -> None:
        """A Python callback raised: keep the first exception and stop the search."""
        if self._exc is None:
            self._exc = e
        self._lib.cs_cancelSearch()

    def _ptr(self, v: object) -> int:
        if isinstance(v, Var):
            if v._model is not self:
                raise Error(f"{v!r} belongs to another model"
                            + ("" if v._model._open else " (closed)"))
            return v._ptr
        if isinstance(v, int):
            return self._const(v)
        if isinstance(v, LinExpr):
            return self._materialise(v)
        raise TypeError(f"expected a variable, an int or a linear expression, "
                        f"not {type(v).__name__}")

    def _vector(self, vs: Iterable[Operand]) -> Any:
        ptrs = [self._ptr(v) for v in vs]
        return (c_void_p * len(ptrs))(*ptrs)

    def _kept(self, array: Any) -> Any:
        self._keep.append(array)
        return array

    def _wrap(self, ptr: Optional[int], name: Optional[str] = None, user: bool = True) -> Var:
        self._check()
        if ptr is None:
            raise Error("the library refused to create the variable")
        v = self._by_ptr.get(ptr)
        if v is None:
            v = Var(self, ptr, name)
            self._by_ptr[ptr] = v
            if user:
                self._vars.append(v)
        return v

    def _const(self, value: int) -> int:
        p = self._consts.get(value)
        if p is None:
            p = self._lib.CSINT(_int32(value, "a constant"))
            self._check()
            if p is None:
                raise Error("the library refused to create a constant")
            self._consts[value] = p
        return p

    def _materialise(self, e: LinExpr) -> int:
        """A variable equal to e: e's own variable, or one scalar product over its terms (with
        the constant as one more term over a fixed variable)."""
        terms = [(v, k) for v, k in e.terms.items() if k]
        if e.const == 0 and len(terms) == 1 and terms[0][1] == 1:
            return self._ptr(terms[0][0])
        if not terms:
            return self._const(e.const)
        if e.const:
            terms.append((1, e.const))
        return self._scalar_product(terms)

    def _scalar_product(self, terms: List[Tuple[Any, int]]) -> int:
        array = self._kept(self._vector([v for v, _ in terms]))
        coeffs = self._kept(_int_array([k for _, k in terms], "a coefficient"))
        p = self._lib.cs_ScalProd(array, coeffs, len(terms))
        self._check()
        if p is None:
            raise Error("the library refused the scalar product")
        return p

    # -- variables

    def int_var(self, lo: Optional[int] = None, hi: Optional[int] = None,
                name: Optional[str] = None, *, values: Optional[Iterable[int]] = None) -> Var:
        """A new variable over lo..hi, or over the given values."""
        self._enter()
        if values is not None:
            if lo is not None or hi is not None:
                raise TypeError("give either lo and hi or values")
            vals = list(values)
            if not vals:
                raise ValueError("a variable needs at least one value")
            array = _int_array(vals, "a value")
            p = self._lib.cs_createCSintFromDomain(array, len(vals))
            if name is not None and p is not None:
                self._lib.cs_setName(p, name.encode())
        else:
            if lo is None or hi is None:
                raise TypeError("int_var needs lo and hi, or values=")
            if lo > hi:
                raise ValueError(f"empty domain {lo}..{hi}")
            p = self._lib.cs_createCSint(_int32(lo, "a bound"), _int32(hi, "a bound"))
            if name is not None and p is not None:
                self._lib.cs_setName(p, name.encode())
        return self._wrap(p, name)

    def bool_var(self, name: Optional[str] = None) -> Var:
        """A new 0/1 variable."""
        return self.int_var(0, 1, name)

    def int_vars(self, n: int, lo: int, hi: int, name: Optional[str] = None) -> List[Var]:
        """n new variables over lo..hi, named name[0], name[1], ... when a name is given."""
        return [self.int_var(lo, hi, None if name is None else f"{name}[{i}]") for i in range(n)]

    def constant(self, value: int) -> Var:
        """A fixed variable (one per value; the same one each time)."""
        self._enter()
        return self._wrap(self._const(value), str(value), user=False)

    # -- posting

    def add(self, *constraints: Union[Constraint, bool]) -> bool:
        """Posts each constraint; False (and the model infeasible) when one fails at posting.
        Once the model is infeasible nothing more is posted."""
        self._enter()
        for c in constraints:
            if not self._feasible:
                return False
            if isinstance(c, Constraint):
                ok = c._post(self)
            elif isinstance(c, bool):
                ok = c
            else:
                raise TypeError(f"Model.add takes constraints, not {type(c).__name__}")
            self._check()
            if not ok:
                self._feasible = False
        return self._feasible

    def _post_relation(self, r: Rel) -> bool:
        lib = self._lib
        terms = [(v, k) for v, k in r.terms.items() if k]
        c, op = r.const, r.op
        if not terms:
            return c == 0 if op == "==" else c != 0 if op == "!=" else c <= 0
        if len(terms) == 1:
            v, k = terms[0]
            return self._unary(self._ptr(v), k, c, op)
        if len(terms) == 2 and {terms[0][1], terms[1][1]} == {1, -1} and (
                c == 0 or (c == 1 and op == "<=")):
            x, y = (terms[0][0], terms[1][0]) if terms[0][1] == 1 else (terms[1][0], terms[0][0])
            px, py = self._ptr(x), self._ptr(y)
            if op == "==":
                return bool(lib.cs_Eq(px, py))
            if op == "!=":
                return bool(lib.cs_Neq(px, py))
            return bool(lib.cs_Le(px, py) if c == 0 else lib.cs_Lt(px, py))
        return self._unary(self._scalar_product(terms), 1, c, op)

    def _unary(self, p: int, k: int, c: int, op: str) -> bool:
        """Posts k * x + c op 0 on the variable x at p."""
        lib = self._lib
        if op in ("==", "!="):
            if (-c) % k:
                return op == "!="
            t = -c // k
            if not INT_MIN <= t <= INT_MAX:
                return op == "!="
            return bool(lib.cs_EQ(p, t) if op == "==" else lib.cs_NEQ(p, t))
        if k > 0:   # x <= floor(-c / k)
            t = (-c) // k
            return t >= INT_MAX or (t >= INT_MIN and bool(lib.cs_LE(p, t)))
        t = -((-c) // -k)   # x >= ceil(c / -k)
        return t <= INT_MIN or (t <= INT_MAX and bool(lib.cs_GE(p, t)))

    def reify(self, relation: Rel) -> Var:
        """A new 0/1 variable equal to the truth of relation (a constant when it is decided)."""
        self._enter()
        if not isinstance(relation, Rel):
            raise TypeError("Model.reify takes a relation such as x <= y")
        lib = self._lib
        terms = [(v, k) for v, k in relation.terms.items() if k]
        c, op = relation.const, relation.op
        p: Optional[int]
        if not terms:
            truth = c == 0 if op == "==" else c != 0 if op == "!=" else c <= 0
            return self._wrap(lib.CSINT(int(truth)))
        if len(terms) == 2 and {terms[0][1], terms[1][1]} == {1, -1} and (
                c == 0 or (c == 1 and op == "<=")):
            x, y = (terms[0][0], terms[1][0]) if terms[0][1] == 1 else (terms[1][0], terms[0][0])
            px, py = self._ptr(x), self._ptr(y)
            fn = {"==": lib.cs_ReifEq, "!=": lib.cs_ReifNeq}.get(op) or (
                lib.cs_ReifLe if c == 0 else lib.cs_ReifLt)
            return self._wrap(fn(px, py))
        if len(terms) == 1:
            x, k = self._ptr(terms[0][0]), terms[0][1]
        else:
            x, k = self._scalar_product(terms), 1
        if op in ("==", "!="):
            t = -c // k
            if (-c) % k or not INT_MIN <= t <= INT_MAX:
                return self._wrap(lib.CSINT(int(op == "!=")))
            return self._wrap(lib.cs_ReifEQ(x, t) if op == "==" else lib.cs_ReifNEQ(x, t))
        if k > 0:   # x <= floor(-c / k)
            t = (-c) // k
            if not INT_MIN <= t < INT_MAX:
                return self._wrap(lib.CSINT(int(t >= INT_MAX)))
            return self._wrap(lib.cs_ReifLE(x, t))
        t = -((-c) // -k)   # x >= ceil(c / -k)
        if not INT_MIN < t <= INT_MAX:
            return self._wrap(lib.CSINT(int(t <= INT_MIN)))
        return self._wrap(lib.cs_ReifGE(x, t))

    # -- functional constraints: each gives a new variable

    def _result(self, p: Optional[int], what: str) -> Var:
        self._check()
        if p is None:
            raise Error(f"{what}: no value is possible")
        return self._wrap(p, user=False)

    def sum(self, terms: Iterable[Operand]) -> LinExpr:
        """The linear expression term0 + term1 + ... (posted as one scalar product when used)."""
        total = LinExpr({}, 0)
        acc: Dict[Var, int] = {}
        const = 0
        for t in terms:
            ts, c = _terms_of(t)
            for v, k in ts.items():
                acc[v] = acc.get(v, 0) + k
            const += c
        total.terms, total.const = acc, const
        return total

    def var(self, e: Operand) -> Var:
        """A variable equal to e (e itself when e is a variable)."""
        self._enter()
        return self._result(self._ptr(e), "var")

    def mul(self, x: Operand, y: Operand) -> Var:
        """A new variable x * y."""
        self._enter()
        return self._result(self._lib.cs_Mul(self._ptr(x), self._ptr(y)), "mul")

    def div(self, a: Operand, b: Operand) -> Var:
        """A new variable q with a == q * b (exact division)."""
        self._enter()
        return self._result(self._lib.cs_Div(self._ptr(a), self._ptr(b)), "div")

    def abs(self, x: Operand) -> Var:
        """A new variable |x|."""
        self._enter()
        return self._result(self._lib.cs_Abs(self._ptr(x)), "abs")

    def min(self, xs: Sequence[Operand]) -> Var:
        """A new variable min(xs)."""
        self._enter()
        a = self._kept(self._vector(xs))
        return self._result(self._lib.cs_Min(a, len(xs)), "min")

    def max(self, xs: Sequence[Operand]) -> Var:
        """A new variable max(xs)."""
        self._enter()
        a = self._kept(self._vector(xs))
        return self._result(self._lib.cs_Max(a, len(xs)), "max")

    def element(self, index: Operand, array: Sequence[Operand], *, bounds: bool = False) -> Var:
        """A new variable array[index]; index is narrowed to 0..len(array)-1. Over ints
        (cs_Element; cs_ElementDom from 64 entries, as strong) or variables (cs_VarElement; with bounds=True cs_VarElementRange)."""
        self._enter()
        i = self._ptr(index)
        if all(isinstance(a, int) for a in array):
            p = self._int_element(i, array)  # type: ignore[arg-type]
        else:
            a = self._kept(self._vector(array))
            fn = self._lib.cs_VarElementRange if bounds else self._lib.cs_VarElement
            p = fn(i, a, len(array))
        return self._result(p, "element")

    def _int_element(self, index: int, array: Sequence[int]) -> Optional[int]:
        """The new variable array[index] over ints, from the variable at index."""
        ints = _int_array(list(array), "an element")
        if len(ints) >= LARGE_ELEMENT:
            return self._lib.cs_ElementDom(index, ints, len(ints))  # type: ignore[no-any-return]
        return self._lib.cs_Element(index, self._kept(ints), len(ints))  # type: ignore[no-any-return]

    def count(self, xs: Sequence[Operand], value: int) -> Var:
        """A new variable: how many of xs equal value."""
        self._enter()
        a = self._kept(self._vector(xs))
        return self._result(self._lib.cs_OccurDomain(_int32(value, "a value"), a, len(xs)),
                            "count")

    def index(self, xs: Sequence[Operand], value: int) -> Var:
        """A new variable i with xs[i] == value."""
        self._enter()
        a = self._kept(self._vector(xs))
        return self._result(self._lib.cs_Index(a, len(xs), _int32(value, "a value")), "index")

    def profiler(self) -> "Profiler":
        """A new enabled constraint profiler (counts handler calls and fails per constraint)."""
        self._enter()
        p = self._lib.cs_createProfiler(0)
        self._check()
        if p is None:
            raise Error("cannot create a profiler")
        prof = Profiler(self, p)
        prof.start()
        return prof

    # -- search

    def _search_vars(self, variables: Optional[Iterable[Var]]) -> Tuple[List[Var], Any]:
        vs = self._vars if variables is None else list(variables)
        for v in vs:
            if not isinstance(v, Var):
                raise TypeError(f"searched over variables, not {type(v).__name__}")
        return list(vs), self._vector(vs)

    def solve(self, variables: Optional[Iterable[Var]] = None, *, select: SelectChoice = FIRST,
              value: ValueChoice = MIN, time_limit: Optional[float] = None,
              fail_limit: Optional[int] = None, restarts: Optional[Iterable[int]] = None,
              nogoods: bool = True) -> Optional[Solution]:
        """The first solution over variables (default: every variable of the model), or None.

        select chooses the next variable (a Select, or a callable taking the list of searched
        variables and giving a free one, or None when all are fixed), value how its domain is split (a Value, or a callable
        taking the variable and giving the values to try in order, or (op, value) pairs such as
        ("<=", 4) with op one of == != <= < >= >). time_limit (seconds) and fail_limit bound the
        search; restarts, an iterable of fail limits (qorv.luby(), qorv.geometric()), restarts
        it under each in turn, learning no-goods between runs unless nogoods=False.
        Model.stats tells how it ended."""
        self._enter()
        vs, array = self._search_vars(variables)
        stats = self._stats = Stats()
        start = time.perf_counter()
        limits = _Limits(fail_limit, time_limit)
        try:
            if not self._feasible:
                stats.status = "infeasible"
                return None
            label = self._save()
            try:
                found = self._run(vs, array, select, value, limits, restarts, nogoods, stats)
                sol = Solution({v: i for i, v in enumerate(vs)}, self._values(array)) \
                    if found else None
            finally:
                self._lib.cs_restoreContextUntil(label)
            self._check()
            stats.solutions = int(found)
            if found:
                stats.status = "solved"
            return sol
        finally:
            stats.time = time.perf_counter() - start

    def _save(self) -> int:
        label = self._lib.cs_saveContext()
        self._check()
        if label == 0:
            raise NoMemory("no memory for a choice point")
        return int(label)

    def _values(self, array: Any) -> List[int]:
        get = self._lib.cs_getMin
        return [get(p) for p in array]

    def _run(self, vs: List[Var], array: Any, select: Select, value: ValueChoice,
             limits: _Limits, restarts: Optional[Iterable[int]], nogoods: bool,
             stats: Stats) -> bool:
        """One search from the current state; the solution, if any, is left in the variables."""
        lib = self._lib
        n = len(vs)
        max_fails = 0 if limits.fails is None else max(limits.fails - stats.fails, 1)
        if isinstance(select, Select) and value is Value.MIN and limits.deadline is None \
                and restarts is None:
            # The library's own ascending search, with its own variable selection.
            found = lib.cs_searchFail(array, n, _lib.address(lib, select.value), max_fails)
            self._count(stats, found, limits)
            return bool(found)
        holders: List[Any] = []
        find = self._chooser(select, vs, array)

        def choose(_arr: Any, _n: int) -> int:
            try:
                i = find()
                return -1 if i is None else i
            except BaseException as e:
                self._callback_failed(e)
                return 0
        chooser = _lib.FIND_INDEX(choose)
        selector, custom = self._selector(value, holders)
        selectors = (c_void_p * max(n, 1))(*([selector] * n))
        notify = None
        timed_out = [False]
        if limits.deadline is not None:
            deadline = limits.deadline
            clock = time.perf_counter
            cancel = lib.cs_cancelSearch

            def before(level: int, index: int, sel: Any, v: Any, nv: int, ext: Any) -> None:
                if clock() > deadline:
                    timed_out[0] = True
                    cancel()
            holders.append(_lib.NOTIFY_BEFORE(before))
            notify = lib.cs_createSearchNotify(None)
            self._check()
            if notify is None:
                raise NoMemory("no memory for the search's callbacks")
            lib.cs_searchNotifySetBeforeValueSelection(notify, holders[-1])
        try:
            if restarts is None:
                found = lib.cs_searchValueSelectorFail(array, selectors, n, chooser, max_fails,
                                                       notify)
            else:
                schedule = iter(restarts)

                def next_limit(ext: Any) -> int:
                    try:
                        return max(1, min(int(next(schedule)), INT_MAX))
                    except BaseException as e:
                        self._callback_failed(e)
                        return 1
                limit_fn = _lib.NEXT_LIMIT(next_limit)
                ngs = None
                if nogoods and n > 0:
                    ngs = lib.cs_createNoGoodSet(array, n, None, 0, None, None)
                    self._check()
                found = lib.cs_searchValueSelectorRestartNG(array, selectors, n, chooser,
                                                            limit_fn, None, max_fails, ngs,
                                                            notify)
        finally:
            if notify is not None:
                lib.cs_freeSearchNotify(notify)
            if custom:
                lib.cs_freeValueSelector(selector)
        self._count(stats, found, limits, timed_out[0])
        return bool(found)

    def _chooser(self, select: SelectChoice, vs: List[Var],
                 array: Any) -> Callable[[], Optional[int]]:
        """A function giving the position in vs of the next variable to decide, or None."""
        n = len(vs)
        if isinstance(select, Select):
            find = getattr(self._lib, select.value)
            position = {p: i for i, p in enumerate(array)}

            def chosen() -> Optional[int]:
                p = find(array, n)
                return None if p is None else position[p]
            return chosen
        if not callable(select):
            raise TypeError("select must be a qorv.Select or a callable")
        index = {v: i for i, v in enumerate(vs)}

        def called() -> Optional[int]:
            self._calling += 1
            try:
                v = select(vs)
            finally:
                self._calling -= 1
            if v is None:
                return None
            i = index.get(v)
            if i is None or self._lib.cs_getMin(v._ptr) == self._lib.cs_getMax(v._ptr):
                raise Error(f"select gave {v!r}, which is not a free variable of the search")
            return i
        return called

    def _count(self, stats: Stats, found: bool, limits: _Limits, timed_out: bool = False) -> None:
        lib = self._lib
        stats.fails += lib.cs_getNbFails()
        stats.choice_points += lib.cs_getNbChoicePoints()
        if found:
            return
        if self._exc is not None:
            stats.status = "error"
        elif timed_out:
            stats.status = "time limit"
        elif limits.fails is not None and stats.fails >= limits.fails:
            stats.status = "fail limit"
        else:
            stats.status = "exhausted"

    def _selector(self, value: ValueChoice, holders: List[Any]) -> Tuple[int, bool]:
        """The value selector for value, and whether it is one of ours (over a Python callable)
        rather than a built-in one."""
        lib = self._lib
        if isinstance(value, Value):
            return int(lib.cs_getValueSelector(int(value))), False
        if not callable(value):
            raise TypeError("value must be a qorv.Value or a callable")
        pending: Dict[int, Iterator[Any]] = {}
        wrap = self._wrap

        def entailed(p: int, op: str, v: int) -> bool:
            """Whether posting op v on the free variable at p would change nothing (the
            search would then choose it again for ever)."""
            lo, hi = lib.cs_getMin(p), lib.cs_getMax(p)
            return {"==": False, "!=": not lib.cs_isIn(p, v), "<=": hi <= v, "<": hi < v,
                    ">=": lo >= v, ">": lo > v}[op]

        def init(index: int, arr: Any, size: int, ext: Optional[int]) -> bool:
            self._calling += 1
            try:
                pending[ext or 0] = iter(value(wrap(arr[index], user=False)))
                return True
            except BaseException as e:
                self._callback_failed(e)
                return False
            finally:
                self._calling -= 1

        def next_(result: Any, index: int, arr: Any, size: int, ext: Optional[int]) -> bool:
            self._calling += 1
            try:
                it = pending.get(ext or 0)
                item = next(it, None) if it is not None else None
                if item is None:
                    return False
                if isinstance(item, tuple):
                    op, v = item
                    v = _int32(v, "a value")
                    if entailed(arr[index], op, v):
                        raise Error(f"the value alternative {op} {v} leaves the domain of "
                                    f"{wrap(arr[index], user=False)!r} as it is: each one "
                                    "must remove a value")
                    result[0].method = _METHODS[op]
                    result[0].value = v
                else:
                    result[0].method = 0
                    result[0].value = _int32(item, "a value")
                return True
            except BaseException as e:
                self._callback_failed(e)
                return False
            finally:
                self._calling -= 1

        def end(index: int, arr: Any, size: int, ext: Optional[int]) -> bool:
            pending.pop(ext or 0, None)
            return True
        fns = (_lib.VS_INIT(init), _lib.VS_NEXT(next_), _lib.VS_END(end))
        holders.extend(fns)
        p = lib.cs_createValueSelector(*fns)
        self._check()
        if p is None:
            raise NoMemory("no memory for a value selector")
        return int(p), True

    def solutions(self, variables: Optional[Iterable[Var]] = None, *,
                  limit: Optional[int] = None, select: SelectChoice = FIRST, value: Value = MIN,
                  time_limit: Optional[float] = None,
                  fail_limit: Optional[int] = None) -> Iterator[Solution]:
        """Iterates over the solutions (at most limit; None: all) without collecting them, in the
        order of a depth-first search that tries each value of the chosen variable, ascending
        (value=MIN) or descending (value=MAX).

        The iteration may be left unfinished, and other calls on the model may come between two
        steps: it sets itself aside for them and goes on where it was."""
        self._enter()
        if value not in (Value.MIN, Value.MAX):
            raise ValueError("solutions() tries every value: value must be qorv.MIN or qorv.MAX")
        if limit is not None and limit < 0:
            raise ValueError("limit must not be negative")
        vs, array = self._search_vars(variables)
        return _Solutions(self, vs, array, limit, select, value is Value.MAX,
                          _Limits(fail_limit, time_limit))

    def minimize(self, objective: Operand, variables: Optional[Iterable[Var]] = None,
                 **options: Any) -> Optional[Solution]:
        """The best solution (the least objective), or None when there is none.

        Each solution found bounds the next search by objective < its value; the last one is
        optimal (best.optimal) unless a limit stopped the search first. best.objective is the
        objective's value. Options as for solve."""
        return self._optimise(objective, variables, 1, options)

    def maximize(self, objective: Operand, variables: Optional[Iterable[Var]] = None,
                 **options: Any) -> Optional[Solution]:
        """The best solution (the greatest objective), or None; as minimize."""
        return self._optimise(objective, variables, -1, options)

    def _optimise(self, objective: Operand, variables: Optional[Iterable[Var]], sign: int,
                  options: Dict[str, Any]) -> Optional[Solution]:
        self._enter()
        allowed = {"select", "value", "time_limit", "fail_limit", "restarts", "nogoods"}
        unknown = set(options) - allowed
        if unknown:
            raise TypeError(f"unknown options: {', '.join(sorted(unknown))}")
        vs, array = self._search_vars(variables)
        stats = self._stats = Stats()
        start = time.perf_counter()
        limits = _Limits(options.get("fail_limit"), options.get("time_limit"))
        best: Optional[Solution] = None
        try:
            if not self._feasible:
                stats.status = "infeasible"
                return None
            cost = self._ptr(objective * sign if sign < 0 else objective)
            self._check()
            label = self._save()
            index = {v: i for i, v in enumerate(vs)}
            lib = self._lib
            try:
                while True:
                    found = self._run(vs, array, options.get("select", FIRST),
                                      options.get("value", MIN), limits,
                                      options.get("restarts"), options.get("nogoods", True),
                                      stats)
                    self._check()
                    if not found:
                        break
                    b = lib.cs_getMin(cost)
                    best = Solution(index, self._values(array), sign * b, False)
                    stats.solutions += 1
                    lib.cs_restoreContextUntil(label + 1)
                    if not lib.cs_LT(cost, b):
                        stats.status = "exhausted"
                        break
                    self._check()
            finally:
                lib.cs_restoreContextUntil(label)
            self._check()
            if best is not None and stats.status == "exhausted":
                best.optimal = True
                stats.status = "optimal"
            return best
        finally:
            stats.time = time.perf_counter() - start


class _Solutions(Iterator[Solution]):
    """A depth-first search driven through choice points, one solution per step.

    Its decisions narrow the model's state; when another operation needs the posted state, the
    model parks the iteration (restores its choice points and keeps only its path of decisions)
    and the next step replays the path."""

    def __init__(self, m: Model, vs: List[Var], array: Any, limit: Optional[int],
                 select: SelectChoice, descending: bool, limits: _Limits) -> None:
        self._m = m
        self._array = array
        self._n = len(vs)
        self._index = {v: i for i, v in enumerate(vs)}
        self._find = m._chooser(select, vs, array)
        self._descending = descending
        self._left = limit
        self._limits = limits
        self._frames: List[List[int]] = []   # [position, value tried, last value] per level
        self._base = 0                       # the choice point under the iteration's own
        self._state = "new"                  # new, active (in place), parked, done
        self._at_solution = False
        self._stats = m._stats = Stats()
        self._start = time.perf_counter()

    def __iter__(self) -> "_Solutions":
        return self

    def _park(self) -> None:
        if self._state == "active":
            self._m._lib.cs_restoreContextUntil(self._base)
            self._state = "parked"
        self._m._running = None

    def _finish(self, status: str) -> None:
        if self._state == "active":
            self._m._lib.cs_restoreContextUntil(self._base)
        self._state = "done"
        if self._m._running is self:
            self._m._running = None
        self._stats.status = status
        self._stats.time = time.perf_counter() - self._start

    def _resume(self) -> bool:
        """Brings the iteration's decisions back into force; False when it is over."""
        m = self._m
        if not m._open:
            self._state = "done"
            raise Error("the model is closed")
        if m._running is not self and m._running is not None:
            m._running._park()
        lib = m._lib
        if self._state == "new":
            if not m._feasible:
                self._finish("infeasible")
                return False
            self._base = m._save()
        elif self._state == "parked":
            self._base = m._save()
            for k, frame in enumerate(self._frames):
                lib.cs_saveContext()
                if not lib.cs_EQ(self._array[frame[0]], frame[1]):
                    # the model changed under the iteration: go on from this alternative
                    del self._frames[k + 1:]
                    self._at_solution = True
                    break
        m._running = self
        self._state = "active"
        return True

    def __next__(self) -> Solution:
        if self._state == "done":
            raise StopIteration
        m = self._m
        if self._left is not None and self._left <= 0:
            self._finish("limit")
            raise StopIteration
        if not self._resume():
            raise StopIteration
        lib = m._lib
        array, frames, stats = self._array, self._frames, self._stats
        find = self._find
        eq, save, restore, again = lib.cs_EQ, lib.cs_saveContext, lib.cs_restoreContext, \
            lib.cs_restoreAndSaveContext
        get_min, get_max = lib.cs_getMin, lib.cs_getMax
        step = lib.cs_getPreviousValue if self._descending else lib.cs_getNextValue
        descending = self._descending
        max_fails = self._limits.fails
        deadline = self._limits.deadline
        backtrack = self._at_solution
        ticks = 0
        try:
            while True:
                if not backtrack:
                    i = find()
                    if i is None:
                        self._at_solution = True
                        stats.solutions += 1
                        if self._left is not None:
                            self._left -= 1
                        values = [get_min(q) for q in array]
                        m._check()
                        return Solution(self._index, values)
                    p = array[i]
                    lo, hi = get_min(p), get_max(p)
                    w, last = (hi, lo) if descending else (lo, hi)
                    save()
                    frames.append([i, w, last])
                    stats.choice_points += 1
                    if not eq(p, w):
                        stats.fails += 1
                        backtrack = True
                else:
                    if not frames:
                        self._finish("exhausted")
                        raise StopIteration
                    frame = frames[-1]
                    p = array[frame[0]]
                    w, last = frame[1], frame[2]
                    if (w <= last) if descending else (w >= last):
                        restore()
                        frames.pop()
                        continue
                    again()
                    w = step(p, w)
                    if (w < last) if descending else (w > last):
                        restore()
                        frames.pop()
                        continue
                    frame[1] = w
                    stats.choice_points += 1
                    if eq(p, w):
                        backtrack = False
                    else:
                        stats.fails += 1
                if m._exc is not None or _errors:
                    self._finish("error")
                    m._check()
                if max_fails is not None and stats.fails >= max_fails:
                    self._finish("fail limit")
                    raise StopIteration
                ticks += 1
                if deadline is not None and not ticks & 255 and time.perf_counter() > deadline:
                    self._finish("time limit")
                    raise StopIteration
        except StopIteration:
            raise
        except BaseException:
            self._finish("error")
            raise
        finally:
            self._stats.time = time.perf_counter() - self._start

    def close(self) -> None:
        """Ends the iteration at once."""
        if self._state != "done" and self._m._open:
            self._finish("stopped")
        self._state = "done"


class Profiler:
    """A constraint profiler: per constraint, how often its handlers ran and failed."""

    def __init__(self, m: Model, ptr: int) -> None:
        self._m = m
        self._ptr: Optional[int] = ptr

    def _p(self) -> int:
        if self._ptr is None or not self._m._open:
            raise Error("the profiler was deleted, or its model closed")
        return self._ptr

    def start(self) -> None:
        """Starts counting."""
        self._m._lib.cs_enableProfiler(self._p())

    def stop(self) -> None:
        """Stops counting; the counts are kept."""
        self._m._lib.cs_disableProfiler(self._p())

    def __enter__(self) -> "Profiler":
        return self

    def __exit__(self, *exc: object) -> None:
        if self._ptr is not None and self._m._open:
            self.stop()

    def report(self) -> str:
        """The profile as the library writes it (header lines, __DATA__, one line per
        constraint: call site, function, calls, fails, separated by tabs)."""
        fd, path = tempfile.mkstemp(suffix=".prof")
        os.close(fd)
        try:
            if not self._m._lib.cs_profilerWriteFile(self._p(), path.encode()):
                raise Error(f"cannot write the profile to {path}")
            self._m._check()
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        finally:
            os.unlink(path)

    def counts(self) -> List[Tuple[str, str, int, int]]:
        """The profile's lines as (call site, function, calls, fails)."""
        text = self.report()
        rows = []
        data = text.split("__DATA__\n", 1)[1] if "__DATA__\n" in text else ""
        for line in data.splitlines():
            parts = line.split("\t")
            if len(parts) == 4:
                rows.append((parts[0], parts[1], int(parts[2]), int(parts[3])))
        return rows

    def delete(self) -> None:
        """Releases the profiler at once."""
        if self._ptr is not None and self._m._open:
            self._m._lib.cs_deleteProfiler(self._ptr)
        self._ptr = None


"""Qorv, a finite-domain constraint solver, for Python.

A pure-Python package over the C library libqorv.so.3 (through ctypes)::

    import qorv

    with qorv.Model() as m:
        xs = m.int_vars(8, 1, 8, "q")
        m.add(qorv.all_different(xs))
        sol = m.solve(xs)

The library is looked for next to this package, then at the path in QORV_LIBRARY, then by
the system's loader.
"""

from ._core import (FIRST, FIRST_FAIL, FIRST_FAIL_MIN, MAX, MEDIAN, MIN, MOST_CONSTRAINED,
                    SPLIT, SPLIT_UPPER, ArgumentError, Constraint, Error, LinExpr, Model, NoMemory,
                    Overflow, Profiler, Rel, Select, Solution, Stats, Value, Var, geometric, luby)
from ._lib import LibraryNotFound
from .constraints import (all_different, all_different_except, at_least_k, at_most_k, circuit,
                          clause, conjunction, cumulative, diffn, disjunctive, element,
                          exactly_k, global_cardinality, if_eq, if_neq, in_range, in_values,
                          inverse, lex_le, lex_lt, maximum, minimum, not_in_range, not_in_table,
                          not_in_values, occurrences, on_all_known, on_conflict, on_known,
                          on_new_max, on_new_min, on_remove, regular, subcircuit, table, unary)

__version__ = "3.8.0"


def library_version() -> str:
    """The version of the loaded library (cs_getVersion)."""
    from . import _lib
    return str(_lib.get().cs_getVersion().decode())


__all__ = [
    "Model", "Var", "LinExpr", "Rel", "Constraint", "Solution", "Stats", "Profiler",
    "Error", "NoMemory", "Overflow", "ArgumentError", "LibraryNotFound",
    "Select", "Value", "FIRST", "FIRST_FAIL", "FIRST_FAIL_MIN", "MOST_CONSTRAINED",
    "MIN", "MAX", "SPLIT", "SPLIT_UPPER", "MEDIAN", "luby", "geometric", "library_version",
    "all_different", "all_different_except", "circuit", "subcircuit", "inverse", "element",
    "occurrences", "minimum", "maximum", "in_values", "not_in_values", "in_range",
    "not_in_range", "if_eq", "if_neq", "regular", "table", "not_in_table", "clause",
    "conjunction", "at_most_k", "at_least_k", "exactly_k", "lex_le", "lex_lt",
    "global_cardinality", "diffn", "cumulative", "disjunctive", "unary", "on_all_known",
    "on_known", "on_new_min", "on_new_max", "on_remove", "on_conflict",
]

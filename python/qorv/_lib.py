"""Loading libqorv and declaring the C functions the package calls."""

from __future__ import annotations

import ctypes
import os
from ctypes import CFUNCTYPE, POINTER, c_bool, c_char_p, c_int, c_void_p
from pathlib import Path
from typing import Iterable, List, Optional, Tuple

SONAME = "libqorv.so.3"

P = c_void_p                      # CSint * and every other opaque pointer
PP = POINTER(c_void_p)            # CSint **

ERROR_HANDLER = CFUNCTYPE(None, P, P)
FIND_INDEX = CFUNCTYPE(c_int, PP, c_int)
VS_INIT = CFUNCTYPE(c_bool, c_int, PP, c_int, P)
VS_END = CFUNCTYPE(c_bool, c_int, PP, c_int, P)
NEXT_LIMIT = CFUNCTYPE(c_int, P)
EVENT_ALL_KNOWN = CFUNCTYPE(c_bool, PP, c_int, P)
EVENT_KNOWN = CFUNCTYPE(c_bool, c_int, c_int, PP, c_int, P)
EVENT = CFUNCTYPE(c_bool, P, c_int, c_int, PP, c_int, P)
NOTIFY_BEFORE = CFUNCTYPE(None, c_int, c_int, P, PP, c_int, P)


class Selection(ctypes.Structure):
    """CSvalueSelection: a relation code and a value."""

    _fields_ = [("method", c_int), ("value", c_int)]


VS_NEXT = CFUNCTYPE(c_bool, POINTER(Selection), c_int, PP, c_int, P)
EVENT_CONFLICT = CFUNCTYPE(c_bool, P, c_int, POINTER(Selection), PP, c_int, P)


class ValueSelector(ctypes.Structure):
    """CSvalueSelector: init, next and end."""

    _fields_ = [("init", VS_INIT), ("next", VS_NEXT), ("end", VS_END)]


# name: (result type, argument types)
_PROTOTYPES = {
    "cs_init": (None, []),
    "cs_end": (None, []),
    "cs_getVersion": (c_char_p, []),
    "cs_setErrHandler": (None, [c_int, ERROR_HANDLER, P]),
    "cs_initErr": (None, []),
    "cs_getErr": (c_int, []),
    "cs_createCSint": (P, [c_int, c_int]),
    "CSINT": (P, [c_int]),
    "cs_createCSintFromDomain": (P, [POINTER(c_int), c_int]),
    "cs_setName": (None, [P, c_char_p]),
    "cs_getMin": (c_int, [P]),
    "cs_getMax": (c_int, [P]),
    "cs_getNbElements": (c_int, [P]),
    "cs_isFree": (c_bool, [P]),
    "cs_isIn": (c_bool, [P, c_int]),
    "cs_getNextValue": (c_int, [P, c_int]),
    "cs_getPreviousValue": (c_int, [P, c_int]),
    "cs_saveContext": (c_int, []),
    "cs_restoreContext": (None, []),
    "cs_restoreContextUntil": (None, [c_int]),
    "cs_restoreAndSaveContext": (c_int, []),
    "cs_Eq": (c_bool, [P, P]),
    "cs_Neq": (c_bool, [P, P]),
    "cs_Le": (c_bool, [P, P]),
    "cs_Lt": (c_bool, [P, P]),
    "cs_EQ": (c_bool, [P, c_int]),
    "cs_NEQ": (c_bool, [P, c_int]),
    "cs_LE": (c_bool, [P, c_int]),
    "cs_GE": (c_bool, [P, c_int]),
    "cs_LT": (c_bool, [P, c_int]),
    "cs_AllNeq": (c_bool, [PP, c_int]),
    "cs_searchFail": (c_bool, [PP, c_int, P, c_int]),
    "cs_findFreeVar": (P, [PP, c_int]),
    "cs_findFreeVarNbElements": (P, [PP, c_int]),
    "cs_findFreeVarNbElementsMin": (P, [PP, c_int]),
    "cs_findFreeVarNbConstraints": (P, [PP, c_int]),
    "cs_cancelSearch": (None, []),
    "cs_getNbFails": (c_int, []),
    "cs_getNbChoicePoints": (c_int, []),
    "cs_Mul": (P, [P, P]),
    "cs_Div": (P, [P, P]),
    "cs_ScalProd": (P, [PP, POINTER(c_int), c_int]),
    "cs_Abs": (P, [P]),
    "cs_Min": (P, [PP, c_int]),
    "cs_Max": (P, [PP, c_int]),
    "cs_Element": (P, [P, POINTER(c_int), c_int]),
    "cs_Index": (P, [PP, c_int, c_int]),
    "cs_IfEq": (c_int, [P, P, c_int, c_int]),
    "cs_IfNeq": (c_int, [P, P, c_int, c_int]),
    "cs_InArray": (c_int, [P, POINTER(c_int), c_int]),
    "cs_NotInArray": (c_int, [P, POINTER(c_int), c_int]),
    "cs_InInterval": (c_int, [P, c_int, c_int]),
    "cs_NotInInterval": (c_int, [P, c_int, c_int]),
    "cs_Occur": (c_int, [P, c_int, PP, c_int]),
    "cs_OccurDomain": (P, [c_int, PP, c_int]),
    "cs_VarElement": (P, [P, PP, c_int]),
    "cs_VarElementRange": (P, [P, PP, c_int]),
    "cs_createValueSelector": (P, [VS_INIT, VS_NEXT, VS_END]),
    "cs_freeValueSelector": (None, [P]),
    "cs_getValueSelector": (P, [c_int]),
    "cs_createNoGoodSet": (P, [PP, c_int, P, c_int, P, P]),
    "cs_getNbNoGoods": (c_int, [P]),
    "cs_createSearchNotify": (P, [P]),
    "cs_freeSearchNotify": (None, [P]),
    "cs_searchNotifySetBeforeValueSelection": (None, [P, NOTIFY_BEFORE]),
    "cs_searchValueSelectorFail": (c_bool, [PP, PP, c_int, FIND_INDEX, c_int, P]),
    "cs_searchValueSelectorRestartNG": (
        c_bool, [PP, PP, c_int, FIND_INDEX, NEXT_LIMIT, P, c_int, P, P]),
    "cs_eventAllKnown": (c_bool, [PP, c_int, EVENT_ALL_KNOWN, P]),
    "cs_eventKnown": (c_bool, [PP, c_int, EVENT_KNOWN, P]),
    "cs_eventNewMin": (None, [PP, c_int, EVENT, P]),
    "cs_eventNewMax": (None, [PP, c_int, EVENT, P]),
    "cs_eventNeq": (None, [PP, c_int, EVENT, P]),
    "cs_eventConflict": (None, [PP, c_int, EVENT_CONFLICT, P]),
    "cs_createProfiler": (P, [c_int]),
    "cs_enableProfiler": (None, [P]),
    "cs_disableProfiler": (None, [P]),
    "cs_deleteProfiler": (None, [P]),
    "cs_profilerWriteFile": (c_bool, [P, c_char_p]),
    "cs_ReifEq": (P, [P, P]),
    "cs_ReifNeq": (P, [P, P]),
    "cs_ReifLt": (P, [P, P]),
    "cs_ReifLe": (P, [P, P]),
    "cs_ReifEQ": (P, [P, c_int]),
    "cs_ReifNEQ": (P, [P, c_int]),
    "cs_ReifLE": (P, [P, c_int]),
    "cs_ReifGE": (P, [P, c_int]),
    "cs_Regular": (c_int, [PP, c_int, POINTER(c_int), c_int, c_int, c_int, POINTER(c_int), c_int]),
    "cs_Cumulative": (c_bool, [PP, PP, PP, c_int, P]),
    "cs_Disjunctive": (c_bool, [PP, PP, c_int]),
    "cs_Unary": (c_bool, [PP, PP, c_int]),
    "cs_CumulativeStrong": (c_bool, [PP, PP, PP, c_int, P]),
    "cs_AllDifferentDom": (c_bool, [PP, c_int]),
    "cs_AllDifferentBounds": (c_bool, [PP, c_int]),
    "cs_AllDifferentExceptDom": (c_bool, [PP, c_int, c_int]),
    "cs_Circuit": (c_bool, [PP, c_int, c_int]),
    "cs_Subcircuit": (c_bool, [PP, c_int, c_int]),
    "cs_Inverse": (c_bool, [PP, c_int, PP, c_int, c_int]),
    "cs_Table": (c_bool, [PP, c_int, POINTER(c_int), c_int]),
    "cs_NotInTable": (c_bool, [PP, c_int, POINTER(c_int), c_int]),
    "cs_ElementDom": (P, [P, POINTER(c_int), c_int]),
    "cs_Clause": (c_bool, [PP, c_int, PP, c_int]),
    "cs_ReifClause": (c_bool, [PP, c_int, PP, c_int, P]),
    "cs_ReifConjunction": (c_bool, [PP, c_int, PP, c_int, P]),
    "cs_AtMostK": (c_bool, [PP, c_int, c_int]),
    "cs_AtLeastK": (c_bool, [PP, c_int, c_int]),
    "cs_ExactlyK": (c_bool, [PP, c_int, c_int]),
    "cs_LexLe": (c_bool, [PP, PP, c_int]),
    "cs_LexLt": (c_bool, [PP, PP, c_int]),
    "cs_GlobalCardinality": (c_bool, [PP, c_int, POINTER(c_int), PP, c_int]),
    "cs_GlobalCardinalityClosed": (c_bool, [PP, c_int, POINTER(c_int), PP, c_int]),
    "cs_Diffn": (c_bool, [PP, PP, PP, PP, c_int]),
}


class LibraryNotFound(ImportError):
    """No candidate for libqorv could be loaded; the message lists each one tried."""


def candidates() -> List[Tuple[str, str]]:
    """Where the library is looked for, in order: (how, path or name)."""
    found = [("next to the package", str(Path(__file__).resolve().parent / SONAME))]
    env = os.environ.get("QORV_LIBRARY")
    if env:
        found.append(("QORV_LIBRARY", env))
    found.append(("the system's loader", SONAME))
    return found


def load_from(places: Iterable[Tuple[str, str]]) -> ctypes.CDLL:
    """Loads the first of places that loads, or raises LibraryNotFound naming every one tried."""
    tried = []
    for how, path in places:
        if how == "next to the package" and not os.path.exists(path):
            tried.append(f"  {path} ({how}): no such file")
            continue
        try:
            lib = ctypes.CDLL(path)
        except OSError as e:
            tried.append(f"  {path} ({how}): {e}")
            continue
        for name, (restype, argtypes) in _PROTOTYPES.items():
            fn = getattr(lib, name)
            fn.restype = restype
            fn.argtypes = argtypes
        return lib
    raise LibraryNotFound("cannot load the Qorv library " + SONAME + "; tried:\n" + "\n".join(tried)
                          + "\nset QORV_LIBRARY to the library's path")


_lib: Optional[ctypes.CDLL] = None


def get() -> ctypes.CDLL:
    """The loaded library (loaded on first use)."""
    global _lib
    if _lib is None:
        _lib = load_from(candidates())
    return _lib


def address(lib: ctypes.CDLL, name: str) -> int:
    """The address of one of the library's functions, to pass as a C function pointer."""
    value = ctypes.cast(getattr(lib, name), c_void_p).value
    assert value is not None
    return value

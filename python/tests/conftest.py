import itertools
import os
import sys
from typing import Callable, Iterator, Sequence, Set, Tuple

import pytest

# The package from this source tree, unless an installed one is asked for.
if not os.environ.get("QORV_TEST_INSTALLED"):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import qorv  # noqa: E402


@pytest.fixture
def m() -> Iterator[qorv.Model]:
    model = qorv.Model()
    try:
        yield model
    finally:
        model.close()


def brute(domains: Sequence[Sequence[int]], pred: Callable[..., bool]) -> Set[Tuple[int, ...]]:
    """Every assignment of the domains that satisfies pred."""
    return {t for t in itertools.product(*domains) if pred(*t)}


def all_solutions(model: qorv.Model, xs: Sequence[qorv.Var]) -> Set[Tuple[int, ...]]:
    """The solutions over xs, checking that none comes twice."""
    found = [tuple(s.values(xs)) for s in model.solutions(xs)]
    assert len(found) == len(set(found)), "a solution was reported twice"
    return set(found)

#!/usr/bin/env python3
"""Checks fzn-qorv at the edges of the 32-bit range: a table of small
FlatZinc models with their solution counts or the model error they must
give, then random models (fixed seed) whose every solution is compared with
brute force over the variables' domains.

Usage: run_edges.py BUILD_DIR [COUNT [SEED]]; exits 1 on any mismatch.
"""
import itertools
import os
import random
import re
import subprocess
import sys
import tempfile

MIN, MAX = -2**31, 2**31 - 1

# (name, FlatZinc text, expected solution count or the text of the error)
CASES = [
    # Parallel arrays of different lengths.
    ("lin_eq_short", "var 0..3: x; constraint int_lin_eq([1,-1],[x],0);", "2 coefficients for 1 variables"),
    ("lin_ne_empty", "constraint int_lin_ne([1,-1],[],0);", "2 coefficients for 0 variables"),
    ("lin_le_reif_short", "var 0..3: x; var bool: b; constraint int_lin_le_reif([1],[x,x],0,b);",
     "1 coefficients for 2 variables"),
    ("bool_lin_short", "var bool: p; constraint bool_lin_eq([1,1],[p],1);", "2 coefficients for 1 variables"),
    # Sums that leave 32 bits.
    ("ne_sum_past_max", "var 1073741824..1073741830: x; var 1073741824..1073741830: y;"
     "constraint int_lin_ne([1,1],[x,y],0);", 49),
    ("ne_difference_near_max", "var 2147483640..2147483647: x; var 2147483640..2147483647: y;"
     "constraint int_lin_ne([1,-1],[x,y],100);", 64),
    ("le_big_coefficients", "var 0..10: x; var 0..10: y;"
     "constraint int_lin_le([2147483647,-2147483647],[x,y],0);", 66),
    ("le_unequal_big_coefficients", "var 0..10: x; var 0..10: y;"
     "constraint int_lin_le([2147483647,-2147483646],[x,y],0);", 56),
    ("le_sum_below_min", "var -2147483646..-2147483644: x; var -2147483646..-2147483644: y;"
     "constraint int_lin_le([1,1],[x,y],0);", 9),
    ("le_reif_double", "var 2147483645..2147483646: x; var bool: b;"
     "constraint int_lin_le_reif([-1,-1],[x,x],3,b);", 2),
    ("ne_shifted_past_max", "var 0..1: x; var 2147483640..2147483646: y;"
     "constraint int_lin_ne([1,-1],[x,y],5);", 14),
    ("decreasing", "var 2147483645..2147483646: x; var -2147483645..-2147483644: y;"
     "constraint int_lin_le([-1,1],[x,y],0);", 4),
    ("eq_wide", "var -2147483648..2147483647: x; var -2147483648..2147483647: y;"
     "constraint int_lin_eq([1,1],[x,y],4294967294);", 1),
    ("ne_wide_coefficients", "var 0..3: x; var 0..3: y;"
     "constraint int_lin_ne([2147483647,-2147483646],[x,y],2147483647);", 15),
    ("eq_reif_wide_coefficients", "var 0..3: x; var 0..3: y; var bool: b;"
     "constraint int_lin_eq_reif([2147483647,-2147483646],[x,y],2147483647,b);", 16),
    ("min_coefficient", "var -2..2: x; var -2..2: y;"
     "constraint int_lin_le([-2147483648,-2147483648],[x,y],-2147483648);", 10),
    # Constants past 32 bits.
    ("ne_constant_past_32_bits", "var -10..10: x; constraint int_lin_ne([2],[x],4294967292);", 21),
    ("eq_constant_past_32_bits", "var -10..10: x; constraint int_lin_eq([2],[x],4294967296);", 0),
    ("eq_reif_constant_not_multiple", "var -10..10: x; var bool: b;"
     "constraint int_lin_eq_reif([2, 4],[x, x],4294967293,b);", 21),
    ("parameter_past_32_bits", "int: k = 4294967296; var 0..3: x;"
     "constraint int_lin_le([1],[x],k);", 4),
    ("coefficient_past_32_bits", "var 0..3: x; var 0..3: y;"
     "constraint int_lin_le([4294967296,1],[x,y],3);", 4),
    ("coefficient_far_past_32_bits", "var 0..3: x; var 0..3: y;"
     "constraint int_lin_le([4611686018427387904,1],[x,y],3);", "integer outside the 32-bit range"),
    # Element over nothing; sets and domains with values past 32 bits.
    ("element_empty", "var 1..3: i; var 0..5: v; constraint array_int_element(i, [], v);", 0),
    ("var_element_empty", "var 1..3: i; var 0..5: v; array [1..0] of var int: a = [];"
     "constraint array_var_int_element(i, a, v);", 0),
    ("set_in_value_past_32_bits", "var 0..10: x; constraint set_in(x, {5, 4294967296});", 1),
    ("set_in_reif_value_past_32_bits", "var 5..5: x; var bool: b;"
     "constraint set_in_reif(x, {4294967301, 100}, b); constraint bool_eq(b, false);", 1),
    ("domain_value_past_32_bits", "var {1, 4294967296}: x;", 1),
    ("count_value_past_32_bits", "var 0..1: x; var 0..2: c; constraint qorv_count_eq([x], 4294967296, c);", 2),
    # Powers by their closed form.
    ("pow_huge_odd", "var -5..5: x; var -100..100: y; constraint int_pow(x, 2147483647, y);", 3),
    ("pow_huge_even", "var -5..5: x; var 0..0: y; constraint int_pow(x, 2147483646, y);", 1),
    ("pow_negative_odd", "var -3..3: x; var -1..-1: y; constraint int_pow(x, -3, y);", 1),
    ("pow_negative_even", "var -3..3: x; var 0..0: y; constraint int_pow(x, -2, y);", 4),
    # Tasks that use nothing do not widen the horizon.
    ("cumulative_far_idle_tasks", "var 1..1: s1; var -2147483645..-2147483645: s2;"
     "constraint fzn_cumulative([s1, s2], [2, 2], [0, 0], 0);", 1),
    ("disjunctive_far_idle_tasks", "var 1..2: s1; var -2147483645..-2147483645: s2; var 2147483640..2147483647: s3;"
     "constraint qorv_disjunctive([s1, s2, s3], [2, 0, 0]);", 16),
    ("cumulative_idle_negative_limit", "var 1..2: s1; var -1..1: b;"
     "constraint fzn_cumulative([s1], [0], [1], b);", 4),
    # Clauses, disjunctions and conjunctions on the library's clause constraints.
    ("clause_reif_false", "var bool: a; var bool: b; var bool: c;"
     "constraint bool_clause_reif([a, b], [c], false);", 1),
    ("clause_reif_free", "var bool: a; var bool: b; var bool: c; var bool: r;"
     "constraint bool_clause_reif([a, b], [c], r);", 8),
    ("clause_reif_empty", "var bool: r; constraint bool_clause_reif([], [], r);", 1),
    ("clause_both_signs", "var bool: a; var bool: b; constraint bool_clause([a, b], [a]);", 4),
    ("clause_false_constants", "var bool: a; constraint bool_clause([false], [true]);", 0),
    ("array_and_empty", "var bool: r; constraint array_bool_and([], r); constraint bool_eq(r, true);", 1),
    ("array_or_constant", "var bool: a; var bool: r; constraint array_bool_or([a, false], r);", 2),
    ("array_and_repeated", "var bool: a; var bool: b; var bool: r;"
     "constraint array_bool_and([a, a, b], r);", 4),
    ("and_reif_or", "var bool: a; var bool: b; var bool: r;"
     "constraint bool_and_reif(a, b, r); constraint bool_or(a, r);", 2),
    # Global cardinality: a value listed twice counts once for both counts.
    ("gcc_sizes", "var 0..3: x; var 0..3: c; constraint qorv_global_cardinality([x], [1, 2], [c]);",
     "global_cardinality: 2 values for 1 counts"),
    ("gcc_repeated_value", "var 0..3: x; var 0..3: y; var 0..3: c; var 0..3: d;"
     "constraint qorv_global_cardinality([x, y], [1, 1], [c, d]);", 16),
    ("gcc_edges", "var -2147483648..-2147483646: x; var 2147483646..2147483647: y; var 0..2: c;"
     "constraint qorv_global_cardinality_closed([x, y], [-2147483648, 2147483647], [c, c]);", 1),
    # Rectangles at the 32-bit edges.
    ("diffn_edges", "var 2147483645..2147483647: x; var -2147483648..-2147483647: y;"
     "constraint qorv_diffn([x, 2147483646], [y, -2147483648], [1, 1], [1, 2]);", 4),
    ("diffn_lengths", "var 0..3: x; constraint qorv_diffn([x], [0], [1], []);",
     "diffn: the four arrays differ in length"),
    # Types and messages.
    ("bool_eq_int", "var bool: b; constraint bool_eq(b, 7);", "argument 2 of 'bool_eq' must be a boolean"),
    ("int_le_bool", "var 0..3: x; constraint int_le(x, true);", "argument 2 of 'int_le' must be an integer"),
    ("lin_bool_coefficient", "var 0..3: x; constraint int_lin_le([true], [x], 1);",
     "argument 1 of 'int_lin_le' must be an array of integers"),
    ("clause_int_literal", "var bool: b; constraint bool_clause([b, 2], []);",
     "argument 1 of 'bool_clause' must be an array of booleans"),
    ("float_variable_named", "var float: speed;", "float variable speed is not supported"),
    ("set_variable_named", "var set of 1..3: chosen;", "set variable chosen is not supported"),
    ("output_array_dimensions", "var 0..1: x; var 0..1: y;"
     "array [1..2] of var int: a :: output_array([1..3]) = [x, y];",
     "output_array dimensions do not match the 2 elements of 'a'"),
    # Sets and domains with gaps across the whole range: words, not values.
    ("set_in_full_range_gap", "var -2147483648..2147483647: x;"
     "constraint set_in(x, {-2147483648, 2147483647});", 2),
    ("domains_full_range_gaps", "var {-2147483648, 5, 2147483647}: x; var {-2147483648, 5, 2147483647}: y;"
     "constraint int_lt(x, y); constraint set_in(y, {-2147483648, 5});", 1),
    ("min_of_wide_gap", "var {-1, 2147483642}: x; var 1..10: y; var 1..10: z;"
     "constraint array_int_minimum(x, [x, x]); constraint int_ne(y, z);", 180),
    # Sums of 0/1 variables with unit coefficients: counts of ones.
    ("ones_count_shifted", "var 0..1: a; var 0..1: b; var 0..1: c; var -3..6: y;"
     "constraint int_lin_eq([1,1,1,-1],[a,b,c,y],-2);", 8),
    ("ones_count_negated", "var 0..1: a; var 0..1: b; var 0..1: c; var 0..2: y;"
     "constraint int_lin_eq([-1,-1,-1,1],[a,b,c,y],1);", 4),
    ("ones_count_shift_past_max", "var 0..1: a; var 0..1: b; var 0..1: c; var 2147483640..2147483647: y;"
     "constraint int_lin_eq([1,1,1,-1],[a,b,c,y],-2147483646);", 4),
    ("ones_count_is_a_one", "var 0..1: a; var 0..1: b; var 0..1: c;"
     "constraint int_lin_eq([1,1,-1],[a,b,c],0);", 3),
    ("ones_at_most", "var 0..1: a; var 0..1: b; var 0..1: c; constraint int_lin_le([1,1,1],[a,b,c],1);", 4),
    ("ones_at_least", "var 0..1: a; var 0..1: b; var 0..1: c; constraint int_lin_le([-1,-1,-1],[a,b,c],-2);", 4),
    ("ones_exactly_repeated", "var 0..1: a; var 0..1: b; constraint int_lin_eq([1,1,1],[a,b,a],2);", 1),
    # Parity of 0/1 variables, constants among them.
    ("xor_odd", "var bool: a; var bool: b; var bool: c; constraint array_bool_xor([a,b,c]);", 4),
    ("xor_with_constants", "var bool: a; var bool: b; constraint array_bool_xor([a,true,b,false]);", 2),
    ("xor_repeated", "var bool: a; var bool: b; constraint array_bool_xor([a,b,a]);", 2),
    ("xor_empty", "var bool: a; constraint array_bool_xor([]);", 0),
    # Reified differences x - y r k, as relations between x and y + k.
    ("diff_le_reif_true", "var 0..3: x; var 0..3: y; var bool: b;"
     "constraint int_lin_le_reif([1,-1],[x,y],-2,b); constraint bool_eq(b,true);", 3),
    ("diff_eq_reif_false", "var 0..3: x; var 0..3: y; var bool: b;"
     "constraint int_lin_eq_reif([-1,1],[x,y],1,b); constraint bool_eq(b,false);", 13),
    ("diff_ne_reif_true", "var 0..3: x; var 0..3: y; var bool: b;"
     "constraint int_lin_ne_reif([1,-1],[x,y],0,b); constraint bool_eq(b,true);", 12),
    ("diff_le_reif_shift_near_max", "var 2147483640..2147483647: x; var 0..3: y; var bool: b;"
     "constraint int_lin_le_reif([-1,1],[x,y],-2147483645,b); constraint bool_eq(b,true);", 6),
    ("diff_le_reif_shift_past_max", "var 0..3: x; var 2147483640..2147483647: y; var bool: b;"
     "constraint int_lin_le_reif([1,-1],[x,y],10,b); constraint bool_eq(b,false);", 0),
    ("diff_reif_min_coefficient", "var 2..5: x0; var -1073741827..-1073741827: x1; var bool: r;"
     "constraint int_lin_eq_reif([1,-2147483648],[x1,x0],-8589934591,r);", 4),
    # x + y - z = k as an addition.
    ("unit_sum_pair_negative", "var 0..3: x; var 0..3: y; var -5..9: z;"
     "constraint int_lin_eq([1,-1,-1],[x,y,z],2);", 16),
    ("unit_sum_pair_positive", "var 0..3: x; var 0..3: y; var 0..4: z;"
     "constraint int_lin_eq([1,1,-1],[x,y,z],-1);", 10),
    ("unit_sum_past_max", "var 2147483640..2147483647: x; var 0..3: y; var 2147483640..2147483647: z;"
     "constraint int_lin_eq([1,1,-1],[x,y,z],0);", 26),
    # Products of 0/1 variables as conjunctions.
    ("times_zero_ones", "var 0..1: x; var 0..1: y; var 0..1: z; constraint int_times(x,y,z);", 4),
    ("times_zero_ones_into_wide", "var 0..1: x; var 0..1: y; var -3..3: z; constraint int_times(x,y,z);", 4),
    ("times_zero_ones_true", "var 0..1: x; var 0..1: y; constraint int_times(x,y,1);", 1),
    ("times_zero_one_squared", "var 0..1: x; var 0..1: z; constraint int_times(x,x,z);", 2),
    # Equations over many terms, with no variable for the sum.
    ("eq_many_terms", "var 0..1: x0; var 0..1: x1; var 0..1: x2; var 0..1: x3; var 0..1: x4; var 0..1: x5; var 0..1: x6; var 0..1: x7; var 0..1: x8; var 0..1: x9; "
     "constraint int_lin_eq([1,2,3,4,5,6,7,8,9,10],[x0,x1,x2,x3,x4,x5,x6,x7,x8,x9],10);", 10),
    ("eq_many_terms_signs", "var 0..1: x0; var 0..1: x1; var 0..1: x2; var 0..1: x3; var 0..1: x4; var 0..1: x5; var 0..1: x6; var 0..1: x7; var 0..1: x8; var 0..1: x9; "
     "constraint int_lin_eq([1,2,3,4,5,-1,-2,-3,-4,-5],[x0,x1,x2,x3,x4,x5,x6,x7,x8,x9],0);", 76),
    ("eq_many_terms_wider", "var 0..2: x0; var 0..2: x1; var 0..2: x2; var 0..2: x3; var 0..2: x4;"
     "var 0..2: x5; var 0..2: x6; var 0..2: x7; var 0..2: x8; var 0..2: x9;"
     "constraint int_lin_eq([3,-2,5,1,1,-4,2,7,-1,1],[x0,x1,x2,x3,x4,x5,x6,x7,x8,x9],6);", 1985),
    # Common factors.
    ("gcd_equation", "var 1..1000000000: x; var 1..1000000000: y;"
     "constraint int_lin_eq([2,-2],[x,y],1);", 0),
    ("gcd_le_rounds_down", "var -3..3: x; var -3..3: y;"
     "constraint int_lin_le([2,4],[x,y],-3);", 19),
]


def fzn_text(body, names):
    lines = []
    for stmt in body.split(";"):
        stmt = stmt.strip()
        if not stmt:
            continue
        m = re.match(r"var (.+): (\w+)$", stmt)
        if m and m.group(2) in names:
            stmt += " :: output_var"
        lines.append(stmt + ";")
    lines.append("solve satisfy;")
    return "\n".join(lines) + "\n"


def declared(body):
    return [m.group(1) for m in re.finditer(r"var [^;]*?: (\w+)\s*(?:;|$)", body)]


def run(build, text, tmp):
    path = os.path.join(tmp, "model.fzn")
    with open(path, "w") as f:
        f.write(text)
    try:
        p = subprocess.run([os.path.join(build, "fzn", "fzn-qorv"), "-a", path], capture_output=True,
                           text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return -1, "", "timed out"
    return p.returncode, p.stdout, p.stderr


def solutions(out, names):
    """The printed solutions as tuples of the named values."""
    sols = []
    for chunk in out.split("----------\n")[:-1]:
        values = dict(re.findall(r"^(\w+) = (-?\w+);$", chunk, re.M))
        sols.append(tuple(int({"true": 1, "false": 0}.get(values[n], values[n])) for n in names))
    return sols


def check_table(build, tmp):
    failed = 0
    for name, body, expected in CASES:
        names = declared(body)
        code, out, err = run(build, fzn_text(body, names), tmp)
        if isinstance(expected, str):
            good = code == 1 and expected in err
            got = "exit %d: %s" % (code, err.strip())
        else:
            complete = "==========" in out or "=====UNSATISFIABLE=====" in out
            got = len(solutions(out, names)) if complete and code == 0 else "exit %d: %s%s" % (code, out, err)
            good = got == expected
        if not good:
            failed += 1
            print("FAIL %s: %s, expected %s" % (name, got, expected))
    return failed


# ---- Random models checked by brute force ---------------------------------

EDGES = [MIN, MIN + 1, MIN + 2, -1073741824, -5, 0, 3, 1073741823, MAX - 2, MAX - 1, MAX]
COEFFS = [1, -1, 2, -2, 3, 1073741824, -1073741823, MAX, -MAX, MIN]


def domain(rng):
    lo = rng.choice(EDGES) + rng.randint(-3, 3)
    lo = min(max(lo, MIN), MAX)
    return lo, min(lo + rng.randint(0, 3), MAX)


def random_model(rng):
    """FlatZinc text, the variables' domains and a predicate over values."""
    n = rng.randint(1, 3)
    doms = [domain(rng) for _ in range(n)]
    names = ["x%d" % j for j in range(n)]
    decls = ["var %d..%d: %s :: output_var;" % (lo, hi, v) for (lo, hi), v in zip(doms, names)]
    kind = rng.choice(["lin", "lin", "lin_reif", "rel", "rel_reif"])
    if kind.startswith("lin"):
        op = rng.choice(["eq", "ne", "le"])
        terms = rng.sample(range(n), rng.randint(1, n)) + ([rng.randrange(n)] if rng.random() < 0.3 else [])
        coeffs = [rng.choice(COEFFS) for _ in terms]
        mid = sum(c * (doms[t][0] + doms[t][1]) // 2 for c, t in zip(coeffs, terms))
        k = mid + rng.randint(-4, 4) if rng.random() < 0.8 else rng.choice(EDGES)
        k = max(-2**62, min(k, 2**62))  # the largest literal FlatZinc reader takes
        call = "int_lin_%s([%s],[%s],%d" % (op, ",".join(map(str, coeffs)),
                                            ",".join(names[t] for t in terms), k)

        def holds(x, op=op, coeffs=coeffs, terms=terms, k=k):
            s = sum(c * x[t] for c, t in zip(coeffs, terms))
            return s == k if op == "eq" else s != k if op == "ne" else s <= k
    else:
        op = rng.choice(["eq", "ne", "le", "lt"])
        a, b = rng.randrange(n), rng.randrange(n)
        left = names[a] if rng.random() < 0.8 else str(rng.choice(EDGES))
        right = names[b] if rng.random() < 0.8 else str(rng.choice(EDGES))
        call = "int_%s(%s,%s" % (op, left, right)

        def value(x, side):
            return x[names.index(side)] if side in names else int(side)

        def holds(x, op=op, left=left, right=right):
            p, q = value(x, left), value(x, right)
            return {"eq": p == q, "ne": p != q, "le": p <= q, "lt": p < q}[op]
    if kind.endswith("reif"):
        decls.append("var bool: r :: output_var;")
        doms.append((0, 1))
        call = call.replace("(", "_reif(", 1) + ",r"
        inner = holds

        def holds(x, inner=inner):
            return inner(x) == (x[-1] == 1)
        names.append("r")
    text = "\n".join(decls) + "\nconstraint " + call + ");\nsolve satisfy;\n"
    return text, names, doms, holds


def check_random(build, tmp, count, seed):
    rng = random.Random(seed)
    failed = 0
    for case in range(count):
        text, names, doms, holds = random_model(rng)
        want = sorted(x for x in itertools.product(*(range(lo, hi + 1) for lo, hi in doms)) if holds(x))
        code, out, err = run(build, text, tmp)
        got = sorted(solutions(out, names)) if code == 0 else None
        if got != want:
            failed += 1
            print("FAIL random case %d (seed %d): %s solutions, expected %d\n%s%s" %
                  (case, seed, "no" if got is None else len(got), len(want), text, err))
    return failed


def main():
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 2024
    with tempfile.TemporaryDirectory() as tmp:
        failed = check_table(build, tmp) + check_random(build, tmp, count, seed)
    print("%d failures" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the Sudoku puzzles of the benchmark (bench/sudoku.txt).

Each puzzle starts from a random full grid; givens are then taken away in a
random order as long as the puzzle keeps exactly one solution. Easy puzzles
stop at 36 givens, medium ones at 30; hard ones go on until no given can be
taken away (a minimal puzzle, usually 22 to 26 givens). The seed is fixed,
so the same file comes out every time.

Usage: gen_sudoku.py [OUTPUT] (default: sudoku.txt beside this script)
"""
import os
import random
import sys

SEED = 20240611
LEVELS = [("easy", 36, 40), ("medium", 30, 40), ("hard", 0, 40)]  # name, givens, count

ROW = [i // 9 for i in range(81)]
COL = [i % 9 for i in range(81)]
BOX = [(i // 27) * 3 + (i % 9) // 3 for i in range(81)]
ALL = 0x3FE  # bits 1..9


def count_solutions(grid, limit):
    """Number of solutions of grid (0 = blank), counted up to limit."""
    rows, cols, boxes = [0] * 9, [0] * 9, [0] * 9
    blanks = []
    for i, v in enumerate(grid):
        if v:
            bit = 1 << v
            if rows[ROW[i]] & bit or cols[COL[i]] & bit or boxes[BOX[i]] & bit:
                return 0
            rows[ROW[i]] |= bit
            cols[COL[i]] |= bit
            boxes[BOX[i]] |= bit
        else:
            blanks.append(i)
    found = 0

    def solve(free):
        nonlocal found
        if not free:
            found += 1
            return found >= limit
        # The blank with the fewest candidates next.
        best, best_mask, best_n = -1, 0, 10
        for k, i in enumerate(free):
            mask = ALL & ~(rows[ROW[i]] | cols[COL[i]] | boxes[BOX[i]])
            n = bin(mask).count("1")
            if n < best_n:
                best, best_mask, best_n = k, mask, n
                if n <= 1:
                    break
        if best_n == 0:
            return False
        i = free[best]
        rest = free[:best] + free[best + 1:]
        r, c, b = ROW[i], COL[i], BOX[i]
        mask = best_mask
        while mask:
            bit = mask & -mask
            mask ^= bit
            rows[r] |= bit
            cols[c] |= bit
            boxes[b] |= bit
            stop = solve(rest)
            rows[r] ^= bit
            cols[c] ^= bit
            boxes[b] ^= bit
            if stop:
                return True
        return False

    solve(blanks)
    return found


def full_grid(rng):
    """A random complete grid."""
    grid = [0] * 81

    def fill(i):
        if i == 81:
            return True
        digits = list(range(1, 10))
        rng.shuffle(digits)
        for d in digits:
            if all(grid[j] != d for j in range(81)
                   if grid[j] and (ROW[j] == ROW[i] or COL[j] == COL[i] or BOX[j] == BOX[i])):
                grid[i] = d
                if fill(i + 1):
                    return True
        grid[i] = 0
        return False

    fill(0)
    return grid


def make_puzzle(rng, min_givens):
    grid = full_grid(rng)
    cells = list(range(81))
    rng.shuffle(cells)
    givens = 81
    for i in cells:
        if givens <= min_givens:
            break
        keep = grid[i]
        grid[i] = 0
        if count_solutions(grid, 2) == 1:
            givens -= 1
        else:
            grid[i] = keep
    return grid, givens


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "sudoku.txt")
    rng = random.Random(SEED)
    lines = [
        "# Sudoku puzzles of the benchmark, written by gen_sudoku.py (seed %d)." % SEED,
        "# One puzzle a line: 81 cells row by row, 0 for a blank, then the level",
        "# and the number of givens. Every puzzle has exactly one solution.",
    ]
    for name, min_givens, count in LEVELS:
        for _ in range(count):
            grid, givens = make_puzzle(rng, min_givens)
            lines.append("%s %s %d" % ("".join(map(str, grid)), name, givens))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

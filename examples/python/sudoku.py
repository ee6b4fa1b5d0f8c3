#!/usr/bin/env python3
"""Sudoku with qorv: 81 variables over 1..9, all-different rows, columns and boxes.

    sudoku.py            solves a built-in puzzle
    sudoku.py FILE       a puzzle of 81 digits (0 or . for a blank; other characters ignored)
"""
import argparse
import sys

import qorv

PUZZLE = ("530070000600195000098000060800060003400803001"
          "700020006060000280000419005000080079")


def parse(text: str) -> list:
    cells = [0 if c == "." else int(c) for c in text if c.isdigit() or c == "."]
    if len(cells) != 81:
        raise ValueError(f"a puzzle has 81 cells, not {len(cells)}")
    return cells


def main() -> None:
    parser = argparse.ArgumentParser(description="Solves a Sudoku puzzle.")
    parser.add_argument("file", nargs="?", help="puzzle file (- for standard input)")
    args = parser.parse_args()
    try:
        text = PUZZLE if args.file is None else (
            sys.stdin.read() if args.file == "-" else open(args.file).read())
        cells = parse(text)
    except (OSError, ValueError) as e:
        parser.error(str(e))
    with qorv.Model() as m:
        x = [[m.int_var(1, 9, f"c{r}{c}") for c in range(9)] for r in range(9)]
        flat = [v for row in x for v in row]
        for r in range(9):
            m.add(qorv.all_different(x[r]), qorv.all_different([x[i][r] for i in range(9)]))
        for br in range(0, 9, 3):
            for bc in range(0, 9, 3):
                m.add(qorv.all_different([x[br + i][bc + j] for i in range(3) for j in range(3)]))
        given = [v == d for v, d in zip(flat, cells) if d]
        sol = m.solve(flat, select=qorv.FIRST_FAIL) if m.add(*given) else None
        if sol is None:
            print("no solution")
            raise SystemExit(1)
        for r in range(9):
            print(" ".join(str(sol[v]) for v in x[r]))
        print(m.stats)


if __name__ == "__main__":
    main()

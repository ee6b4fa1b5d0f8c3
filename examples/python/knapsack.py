#!/usr/bin/env python3
"""A 0/1 knapsack with qorv: choose items of greatest total value within a weight limit.

    knapsack.py [--capacity W]
"""
import argparse

import qorv

# (name, weight, value)
ITEMS = [("map", 9, 150), ("compass", 13, 35), ("water", 153, 200), ("sandwich", 50, 160),
         ("glucose", 15, 60), ("tin", 68, 45), ("banana", 27, 60), ("apple", 39, 40),
         ("cheese", 23, 30), ("beer", 52, 10), ("suntan cream", 11, 70), ("camera", 32, 30),
         ("trousers", 48, 10), ("umbrella", 73, 40), ("waterproofs", 42, 70),
         ("note-case", 22, 80), ("sunglasses", 7, 20), ("towel", 18, 12), ("socks", 4, 50),
         ("book", 30, 10)]


def main() -> None:
    parser = argparse.ArgumentParser(description="Packs the most valuable knapsack.")
    parser.add_argument("--capacity", type=int, default=400, help="weight limit (default 400)")
    args = parser.parse_args()
    with qorv.Model() as m:
        take = [m.bool_var(name) for name, _, _ in ITEMS]
        weight = m.sum(w * t for t, (_, w, _) in zip(take, ITEMS))
        value = m.sum(v * t for t, (_, _, v) in zip(take, ITEMS))
        m.add(weight <= args.capacity)
        # the most valuable per unit of weight first, taken before left out
        order = sorted(range(len(ITEMS)), key=lambda i: -ITEMS[i][2] / ITEMS[i][1])
        best = m.maximize(value, [take[i] for i in order], value=qorv.MAX)
        if best is None:
            print("nothing fits")
            raise SystemExit(1)
        chosen = [name for t, (name, _, _) in zip(take, ITEMS) if best[t]]
        total = sum(w for t, (_, w, _) in zip(take, ITEMS) if best[t])
        print(f"value {best.objective}, weight {total}: {', '.join(chosen)}")
        print(m.stats)


if __name__ == "__main__":
    main()

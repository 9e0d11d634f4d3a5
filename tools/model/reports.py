"""The knob grid the reports cover, its markdown table, and writing a report."""
import os
from typing import Callable, Dict, Optional, Tuple

DEPTHS = [-15, -10, -5, 0, 5, 10, 15]
DEPTH_EQS = [None, 1, 2, 3, 4]  # None = switch off


def percent(v: float) -> str:
    return f"{100 * v:.2f}"


def table(values: Dict[Tuple[int, Optional[int]], float], cell: Callable[[float], str] = percent) -> str:
    """values: {(depth, depth_eq): value} -> markdown table, ratios in percent unless
    cell formats them otherwise."""
    rows = ["| Depth EQ \\ Depth | " + " | ".join(f"{d:+d}" for d in DEPTHS) + " |",
            "|---" * (len(DEPTHS) + 1) + "|"]
    for q in DEPTH_EQS:
        rows.append(f"| {'off' if q is None else q} | " + " | ".join(cell(values[(d, q)]) for d in DEPTHS) + " |")
    return "\n".join(rows)


def write_report(text: str, path: Optional[str]) -> None:
    if path:
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

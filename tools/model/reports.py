"""The knob grid the reports cover, its markdown table, and writing a report."""
import os
from typing import Dict, Optional, Tuple

DEPTHS = [-15, -10, -5, 0, 5, 10, 15]
DEPTH_EQS = [None, 1, 2, 3, 4]  # None = switch off


def table(values: Dict[Tuple[int, Optional[int]], float]) -> str:
    """values: {(depth, depth_eq): ratio} -> markdown table in percent."""
    rows = ["| Depth EQ \\ Depth | " + " | ".join(f"{d:+d}" for d in DEPTHS) + " |",
            "|---" * (len(DEPTHS) + 1) + "|"]
    for q in DEPTH_EQS:
        cells = [100 * values[(d, q)] for d in DEPTHS]
        rows.append(f"| {'off' if q is None else q} | " + " | ".join(f"{c:.2f}" for c in cells) + " |")
    return "\n".join(rows)


def write_report(text: str, path: Optional[str]) -> None:
    if path:
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

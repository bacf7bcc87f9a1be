"""The table printer: one row per tool, its figures in columns, and which of
the other tools was fastest (and wrote the smallest file)."""
from dataclasses import dataclass

from .harness import timed


@dataclass
class Column:
    heading: str
    key: str
    fmt: str = "{:.1f}"


@dataclass
class Row:
    tool: str
    figures: dict
    note: str = ""
    ours: bool = False  # Tessellite's row, which the others are set beside
    peer: bool = True  # counted among the others in the summary
    apart: str = ""  # a different kind of result, counted only in a second summary "counting <apart>"
    file: str = ""  # the file the tool wrote, where the table looks at it

    def __getitem__(self, key):
        return self.figures.get(key)


def measured(rounds, key, tool, measure, columns=("cpu", "wall"), **fields):
    """Adds a measure to the rounds; returns the function that makes its row
    once they have run, the measure's figures named by columns."""
    rounds.add(key, measure)
    return lambda: Row(tool, dict(zip(columns, rounds[key])), **fields)


def saved(rounds, key, tool, save, out, **fields):
    """Adds a measure of save(), which returns a file's bytes; once the rounds
    have run, the last round's file is written to out and the row gives the
    CPU and wall times and the size."""
    data = {}

    def run():
        data["file"] = save()
    rounds.add(key, lambda: timed(run))

    def make():
        with open(out, "wb") as f:
            f.write(data["file"])
        cpu, wall = rounds[key]
        return Row(tool, {"cpu": cpu, "wall": wall, "bytes": len(data["file"])}, file=out, **fields)
    return make


def ours(rows):
    return next(row for row in rows if row.ours)


def others(rows, counting_apart=False):
    return [row for row in rows if not row.ours and row.peer and (counting_apart or not row.apart)]


def best(rows, key):
    return min(rows, key=lambda row: row[key])


def summary(rows, measures):
    """Lines naming the best of the others for each (label, figure key, what
    the figure is, ratio digits) in measures, Tessellite's figure as a multiple of
    it; a second line counts the rows of another kind as well, if there are any."""
    mine, lines = ours(rows), []
    kinds = sorted({row.apart for row in others(rows, True) if row.apart})
    groups = [("", others(rows))] + ([(" counting " + ", ".join(kinds), others(rows, True))] if kinds else [])
    for label, group in groups:
        parts = []
        for name, key, what, digits in measures:
            b = best(group, key)
            parts.append(f"{name} other{label}: {b.tool} (Tessellite's {what} x{mine[key] / b[key]:.{digits}f} of it)")
        lines.append("; ".join(parts))
    return lines


def print_table(title, columns, rows, lines=()):
    """The title, a heading line, one line per row (a missing figure as "-",
    the row's note after its figures) and the summary lines."""
    print(f"\n{title}")
    cells = [["-" if row[c.key] is None else c.fmt.format(row[c.key]) for c in columns] for row in rows]
    widths = [max(len(c.heading), *(len(line[i]) for line in cells)) for i, c in enumerate(columns)]
    name_width = max(len(row.tool) for row in rows)
    print("  " + " " * name_width + "".join(f"  {c.heading:>{w}}" for c, w in zip(columns, widths)))
    for row, line in zip(rows, cells):
        text = f"  {row.tool:{name_width}}" + "".join(f"  {cell:>{w}}" for cell, w in zip(line, widths))
        print(text + (f"   {row.note}" if row.note else ""))
    for line in lines:
        print(f"  {line}")
